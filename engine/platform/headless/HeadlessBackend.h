// HeadlessBackend: the window-less display. It renders the running scene into a frame Image
// with CairoRenderer (or, after useGl(), the GL renderer in a headless EGL context, read back
// with glReadPixels) through the Stage's render hook, and saves frames as PNG. Used by tests,
// tools and vk-play --headless; the SDL window backend shows the same frame in a window.
//
// Render modes: EVERY_STEP renders in each Stage::step; ON_DEMAND renders only in a step that
// follows requestRender(), or at once through renderNow() ("render when asked": tests step many
// frames and look at one).
// The frame size is the View's (setFrameSize forwards to it); design to pixels follows the
// View's resolution policy.
// One backend at a time owns the hook; the destructor uninstalls it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Types.h"
#include "engine/gfx/Image.h"
#include "engine/render/CairoRenderer.h"
#include "engine/render/RendererKind.h"

namespace engine {

class GlOffscreen;
class Scene;

class HeadlessBackend {
 public:
  enum class RenderMode { EVERY_STEP, ON_DEMAND };

  HeadlessBackend();
  ~HeadlessBackend();
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  // Installs / removes the render hook on the Stage.
  void install();
  void uninstall();
  bool isInstalled() const { return installed_; }

  // Pixels; forwarded to the Stage's View (which refuses non-positive sizes).
  void setFrameSize(int width, int height);
  void setRenderMode(RenderMode mode) { mode_ = mode; }
  RenderMode getRenderMode() const { return mode_; }
  // ON_DEMAND: the next step renders one frame.
  void requestRender() { renderRequested_ = true; }
  void setBackground(Color4B color) { background_ = color; }

  // Renders the running scene now (a cleared frame when there is none) and returns the frame.
  const Image& renderNow();
  const Image& getFrame() const { return frame_; }
  // Writes the last frame as PNG (through FileUtils, atomically); false when there is no frame
  // yet or the file cannot be written.
  bool saveFrame(const std::string& path) const;
  uint64_t getFramesRendered() const { return framesRendered_; }
  // Counts the renders that changed the frame (a new size, or the renderer found a difference
  // from the frame before); equal serials mean identical pixels.
  uint64_t getFrameSerial() const { return frameSerial_; }
  CairoRenderer& getRenderer() { return renderer_; }
  // Draws with the GL renderer from the next frame on. False, with the reason in `error`, when
  // this build or machine has no usable GL (no EGL, no GLES 2, no 8-bit stencil); the cairo
  // renderer then stays.
  bool useGl(std::string& error);
  // Back to the cairo renderer from the next frame on.
  void useCairo();
  RendererKind getRendererKind() const { return glFrames_ ? RendererKind::GL : RendererKind::CAIRO; }
  // The running scene drawn now by `kind` into a picture of its own (the frame stays as it is):
  // both renderers' pictures of one moment. Empty when GL is asked for and not usable.
  const Image& renderAlso(RendererKind kind);

 private:
  void onRender(Scene* scene);
  void renderScene(Scene* scene);

  CairoRenderer renderer_;
  std::unique_ptr<GlOffscreen> gl_;
  bool glFrames_ = false;  // the frames are the GL renderer's
  CairoRenderer alsoCairo_;
  Image also_;
  Image frame_;
  RenderMode mode_ = RenderMode::EVERY_STEP;
  bool renderRequested_ = false;
  bool installed_ = false;
  Color4B background_{0, 0, 0, 255};
  uint64_t framesRendered_ = 0;
  uint64_t frameSerial_ = 0;
};

}  // namespace engine
