// The game's own launch at a given frame size, and what the frame then shows.
#include "tests/core/support/LaunchFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/app/AppDelegate.h"
#include "engine/base/Node.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/audio/AudioEngine.h"
#include "engine/render/CairoRenderer.h"
#include "tests/support/RendererComparison.h"

namespace testing_support {

// GoogleTest accepts only letters, digits and underscores in a parameter name, hence the plain "x"
// between the numbers. Names must also be unique within a suite, so a frame list can't hold the
// same size twice.
std::string frameName(const ::testing::TestParamInfo<FrameSize>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FrameSize.
void PrintTo(const FrameSize& frame, std::ostream* os) { *os << frame.width << "x" << frame.height; }

LaunchFixture::LaunchFixture() = default;
// Defined here, where AppDelegate is a complete type: the header only forward-declares it, and the
// unique_ptr can't delete an incomplete type.
LaunchFixture::~LaunchFixture() = default;

void LaunchFixture::SetUp() {
  SceneFixture::SetUp();
  const char* source = std::getenv("VK_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "VK_SOURCE_DIR is set by CTest";
  engine::FileUtils* files = engine::FileUtils::getInstance();
  // Read before the path is replaced below, since TearDown() restores exactly this list.
  savedPaths_ = files->getSearchPaths();
  // What a host hands over: the shipped content's folder. The launch adds the art's folder.
  contentPaths_ = {std::string(source) + "/assets/"};
  files->setSearchPaths(contentPaths_);
  engine::AudioEngine::useSilentBackend();
}

void LaunchFixture::TearDown() {
  SceneFixture::TearDown();
  app_.reset();
  engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
  engine::TextureCache::getInstance()->removeAllTextures();
  engine::FileUtils::getInstance()->setSearchPaths(savedPaths_);
}

void LaunchFixture::launch(const FrameSize& size) {
  ASSERT_FALSE(app_) << "launch() runs once per test";
  // The parameter is called `size` here, so `frame` is the member that frameTag() reads later.
  frame = size;
  app_ = std::make_unique<AppDelegate>();
  app_->initContextAttributes();
  engine::Stage* stage = engine::Stage::getInstance();
  // Must precede applicationDidFinishLaunching(), which picks the content scale from the frame's
  // height.
  stage->getView()->setFrameSize(static_cast<float>(size.width), static_cast<float>(size.height));
  ASSERT_TRUE(app_->applicationDidFinishLaunching());
  ASSERT_NE(stage->getRunningScene(), nullptr);
  stage->step(1.f / 60);
}

void LaunchFixture::relaunch(const FrameSize& size) {
  engine::Stage::getInstance()->reset();
  // launch() asserts that app_ is null, so the old delegate has to go before the call below.
  app_.reset();
  engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
  engine::TextureCache::getInstance()->removeAllTextures();
  // Back to the content folder alone, so the art folder added for the previous frame size can't
  // serve the next one.
  engine::FileUtils::getInstance()->setSearchPaths(contentPaths_);
  launch(size);
}

engine::Scene* LaunchFixture::launchEmptyScene(const FrameSize& size) {
  launch(size);
  // A failed ASSERT in launch() returns only from launch(), so the failure has to be checked again
  // here.
  if (HasFatalFailure()) return nullptr;
  engine::Scene* scene = engine::Scene::create();
  engine::Stage* stage = engine::Stage::getInstance();
  stage->replaceScene(scene);
  stage->step(1.f / 60);
  EXPECT_EQ(stage->getRunningScene(), scene);
  return scene;
}

float LaunchFixture::factor() { return engine::Stage::getInstance()->getView()->getContentScaleFactor(); }

engine::Rect LaunchFixture::visibleRect() {
  engine::Stage* stage = engine::Stage::getInstance();
  return engine::Rect(stage->getVisibleOrigin(), stage->getVisibleSize());
}

engine::Rect LaunchFixture::worldRect(const engine::Node* node) {
  const engine::Size size = node->getContentSize();
  // All four corners are taken because a rotated node's extremes can lie at any of them: a 100x50
  // node turned by 90 degrees yields a 50x100 rectangle.
  const engine::Vec2 corners[] = {node->convertToWorldSpace(engine::Vec2()),
                                  node->convertToWorldSpace(engine::Vec2(size.width, 0)),
                                  node->convertToWorldSpace(engine::Vec2(0, size.height)),
                                  node->convertToWorldSpace(engine::Vec2(size.width, size.height))};
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const engine::Vec2& c : corners) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  return engine::Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string LaunchFixture::frameTag() const { return std::to_string(frame.width) + "x" + std::to_string(frame.height); }

engine::Image LaunchFixture::renderFrame(const std::string& file) {
  return renderNode(engine::Stage::getInstance()->getRunningScene(), file);
}

engine::Image LaunchFixture::renderNode(engine::Node* root, const std::string& file) {
  const engine::Viewport viewport = engine::Viewport::fromView(*engine::Stage::getInstance()->getView());
  engine::CairoRenderer renderer;
  engine::Image image;
  // The opaque background shows wherever nothing is drawn, as 0xFF285A28 in pixelAt(). Being the
  // same in each picture, it cancels out in difference().
  renderer.render(root, viewport, image, engine::Color4B(40, 90, 40, 255));
  // Takes the same root, viewport and background as the call above; change them together or the
  // two renderings are no longer comparable.
  vktest::expectGlAgrees(root, viewport, image, engine::Color4B(40, 90, 40, 255));
  if (!file.empty()) {
    std::vector<uint8_t> png;
    EXPECT_TRUE(engine::encodePng(image, png));
    const char* binary = std::getenv("VK_BINARY_DIR");
    const std::string path = std::string(binary ? binary : ".") + "/" + file;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  return image;
}

uint32_t LaunchFixture::pixelAt(const engine::Image& image, const engine::Vec2& at) {
  const engine::Vec2 p = engine::Stage::getInstance()->getView()->designToFrame(at);
  // A point on the far edge or outside reads the nearest border pixel: x = 414 on a 414-wide frame
  // becomes 413.
  const int x = std::clamp(static_cast<int>(std::floor(p.x)), 0, image.width - 1);
  const int y = std::clamp(static_cast<int>(std::floor(p.y)), 0, image.height - 1);
  return image.pixel(x, y);
}

// The loops run over the size of `with`, so both pictures must come from the same frame size.
LaunchFixture::Drawn LaunchFixture::difference(const engine::Image& with, const engine::Image& without) {
  Drawn drawn;
  // Inverted start values, so the first differing pixel sets all four limits.
  int left = with.width, right = -1, top = with.height, bottom = -1;
  for (int y = 0; y < with.height; ++y) {
    for (int x = 0; x < with.width; ++x) {
      if (with.pixel(x, y) == without.pixel(x, y)) continue;
      ++drawn.pixels;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (drawn.pixels > 0) {
    // Frame pixels (y down) back to design units (y up).
    const engine::View* view = engine::Stage::getInstance()->getView();
    // Limits are pixel indices, so the far edges need +1: columns 10 to 19 span 10 to 20, ten
    // pixels wide. The bottom row gives the low corner because y flips.
    const engine::Vec2 low = view->frameToDesign(engine::Vec2(static_cast<float>(left), static_cast<float>(bottom + 1)));
    const engine::Vec2 high = view->frameToDesign(engine::Vec2(static_cast<float>(right + 1), static_cast<float>(top)));
    drawn.bounds = engine::Rect(low.x, low.y, high.x - low.x, high.y - low.y);
    // Counts changed pixels only, not the whole rectangle: 400 pixels at scale 2 by 2 make 100
    // square units.
    drawn.area = drawn.pixels / (view->getScaleX() * view->getScaleY());
  }
  return drawn;
}

}  // namespace testing_support
