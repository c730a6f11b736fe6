// GlCurrentContext: the GL renderer drawing into whatever GL context is current on the calling
// thread, into its bound framebuffer: a host that owns the surface (Android's GLSurfaceView
// calls the engine inside its onDrawFrame, with its context current and its back buffer bound,
// and swaps itself afterwards).
// A context that is gone (a GLSurfaceView recreates it after a pause) takes its GL objects with
// it: when another context is current the renderer starts afresh and uploads again.
// Main thread only (the thread the host steps the engine on).
#pragma once

#include <memory>
#include <string>

#include "engine/render/gl/GlRenderer.h"

namespace engine {

class GlCurrentContext {
 public:
  GlCurrentContext();
  ~GlCurrentContext();

  // Whether a GL ES 2 (or later) context with a stencil buffer is current here; `error` says
  // why not.
  static bool usable(std::string& error);
  // Draws the frame; false, with `error`, when no usable context is current.
  bool draw(Node* root, const Viewport& viewport, Color4B background, std::string& error);
  const GlRenderer* renderer() const { return renderer_.get(); }

 private:
  void* context_ = nullptr;  // the EGL context the renderer's objects live in
  std::unique_ptr<GlRenderer> renderer_;
};

}  // namespace engine
