// HeadlessBackend: render hook, frame image and PNG output.
#include "engine/platform/headless/HeadlessBackend.h"

#include "engine/base/Log.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/io/FileUtils.h"

namespace engine {

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::~HeadlessBackend() { uninstall(); }

void HeadlessBackend::install() {
  // The hook captures this, so it must be removed before the object dies; the destructor does that
  // through uninstall().
  Stage::getInstance()->setRenderHook([this](Scene* scene) { onRender(scene); });
  installed_ = true;
}

void HeadlessBackend::uninstall() {
  // An object that did not install the hook must not clear it, as it may belong to another
  // backend.
  if (!installed_) return;
  Stage::getInstance()->setRenderHook(nullptr);
  installed_ = false;
}

void HeadlessBackend::setFrameSize(int width, int height) {
  Stage::getInstance()->getView()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
}

void HeadlessBackend::onRender(Scene* scene) {
  if (mode_ == RenderMode::ON_DEMAND && !renderRequested_) return;
  // One request pays for one frame. It is cleared in EVERY_STEP mode too, so an old request does
  // not carry over into ON_DEMAND.
  renderRequested_ = false;
  renderScene(scene);
}

const Image& HeadlessBackend::renderNow() {
  // Works without an installed hook and leaves a pending request in place for the next step.
  renderScene(Stage::getInstance()->getRunningScene());
  return frame_;
}

void HeadlessBackend::renderScene(Scene* scene) {
  const View* view = Stage::getInstance()->getView();
  // Taken before the render, which may resize frame_. A repeat render with the same size and
  // pixels raises framesRendered_ but not frameSerial_.
  const int oldWidth = frame_.width, oldHeight = frame_.height;
  renderer_.render(scene, Viewport::fromView(*view), frame_, background_);
  ++framesRendered_;
  if (renderer_.lastStats().frameChanged || frame_.width != oldWidth || frame_.height != oldHeight) ++frameSerial_;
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
