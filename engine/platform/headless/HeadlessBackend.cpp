// HeadlessBackend: render hook, frame image and PNG output.
#include "engine/platform/headless/HeadlessBackend.h"

#include "engine/base/Log.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/io/FileUtils.h"
#if VK_GL
#include "engine/render/gl/GlOffscreen.h"
#else
namespace engine {
class GlOffscreen {};  // never made without GL
}  // namespace engine
#endif

namespace engine {

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::~HeadlessBackend() { uninstall(); }

bool HeadlessBackend::useGl(std::string& error) {
#if VK_GL
  // The GL context is made at the first request and kept, so switching back and forth reuses it.
  // When it cannot be made, glFrames_ is untouched and the cairo renderer stays in use.
  if (!gl_) gl_ = GlOffscreen::create(error);
  if (!gl_) return false;
  if (!glFrames_) frame_ = Image();  // the next frame is the GL renderer's
  glFrames_ = true;
  return true;
#else
  error = "this build has no GL renderer (built with VK_GL=OFF)";
  return false;
#endif
}

void HeadlessBackend::install() {
  // The hook holds a bare this, so it must be gone before the object is; the destructor sees to
  // that.
  Stage::getInstance()->setRenderHook([this](Scene* scene) { onRender(scene); });
  installed_ = true;
}

// Only a backend that installed the hook removes it, so destroying one that never did leaves
// another's hook in place.
void HeadlessBackend::uninstall() {
  if (!installed_) return;
  Stage::getInstance()->setRenderHook(nullptr);
  installed_ = false;
}

void HeadlessBackend::setFrameSize(int width, int height) {
  Stage::getInstance()->getView()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
}

void HeadlessBackend::onRender(Scene* scene) {
  if (mode_ == RenderMode::ON_DEMAND && !renderRequested_) return;
  // Several requests before a step give one frame. renderNow() does not pass here, so it leaves a
  // pending request standing.
  renderRequested_ = false;
  renderScene(scene);
}

const Image& HeadlessBackend::renderNow() {
  renderScene(Stage::getInstance()->getRunningScene());
  return frame_;
}

void HeadlessBackend::renderScene(Scene* scene) {
  const View* view = Stage::getInstance()->getView();
  // Taken before the render, which may resize frame_. The size test counts the first frame, and
  // the first after useGl() or useCairo() emptied it, as a change: 0×0 becomes the View's size.
  const int oldWidth = frame_.width, oldHeight = frame_.height;
  bool changed = true;
#if VK_GL
  if (glFrames_) {
    gl_->render(scene, Viewport::fromView(*view), frame_, background_);
    changed = gl_->renderer().lastStats().frameChanged;
  }
#endif
  if (!glFrames_) {
    renderer_.render(scene, Viewport::fromView(*view), frame_, background_);
    changed = renderer_.lastStats().frameChanged;
  }
  ++framesRendered_;
  if (changed || frame_.width != oldWidth || frame_.height != oldHeight) ++frameSerial_;
}

void HeadlessBackend::useCairo() {
  if (glFrames_) frame_ = Image();
  glFrames_ = false;
}

const Image& HeadlessBackend::renderAlso(RendererKind kind) {
  Scene* scene = Stage::getInstance()->getRunningScene();
  const Viewport viewport = Viewport::fromView(*Stage::getInstance()->getView());
  also_ = Image();
  if (kind == RendererKind::CAIRO) {
    alsoCairo_.render(scene, viewport, also_, background_);
    return also_;
  }
#if VK_GL
  std::string error;
  if (!gl_) gl_ = GlOffscreen::create(error);
  if (gl_) {
    // One GL renderer serves both frame_ and also_, so it is invalidated before and after: what it
    // remembers of one picture must not pass for the other.
    gl_->renderer().invalidate();
    gl_->render(scene, viewport, also_, background_);
    gl_->renderer().invalidate();
  }
#endif
  return also_;
}

bool HeadlessBackend::saveFrame(const std::string& path) const {
  std::vector<uint8_t> png;
  if (!encodePng(frame_, png)) {
    log("gfx", "HEADLESS: no frame to save to %s", path.c_str());
    return false;
  }
  if (!FileUtils::getInstance()->writeDataToFile(png, path)) {
    log("gfx", "HEADLESS: cannot write %s", path.c_str());
    return false;
  }
  return true;
}

}  // namespace engine
