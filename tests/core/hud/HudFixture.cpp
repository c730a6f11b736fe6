#include "tests/core/hud/HudFixture.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/app/AppDelegate.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/widgets/ButtonTouchManage.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "engine/render/CairoRenderer.h"
#include "engine/render/SceneDump.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "tests/support/RendererComparison.h"

namespace hud_test {

namespace {

void describeWidgets(const engine::Node& node, cJSON* object) {
  // Texts carry their "text" in every dump already.
  if (const auto* button = dynamic_cast<const engine::ui::Button*>(&node)) {
    cJSON_AddStringToObject(object, "normal", button->getNormalImage().getName().c_str());
  } else if (const auto* image = dynamic_cast<const engine::ui::ImageView*>(&node)) {
    cJSON_AddStringToObject(object, "image", image->getImage().getName().c_str());
  }
}

}  // namespace

void HudFixture::SetUp() {
  BackendFixture::SetUp();
  static bool described = false;
  if (!described) {
    engine::SceneDump::addDescriber(describeWidgets);
    described = true;
  }
  const char* source = std::getenv("VK_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "VK_SOURCE_DIR is set by CTest";
  // The art a launch on this frame uses, at its density.
  const std::string assets = std::string(source) + "/assets/";
  engine::FileUtils::getInstance()->setSearchPaths({assets + AppDelegate::artFolderForFrameHeight(kHeight), assets});
  engine::Stage::getInstance()->getView()->setContentScaleFactor(AppDelegate::contentScaleFactorForFrameHeight(kHeight));
  ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/main_ui.plist"));

  engine::Stage* stage = engine::Stage::getInstance();
  stage->getView()->setFrameSize(kWidth, kHeight);
  stage->getView()->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
  scene = engine::Scene::create();
  stage->runWithScene(scene);

  ButtonTouchManage::getInstance()->setIsClickEnable(false);
  GameControllerService* host = GameControllerService::getInstance();
  host->setWebBaseUrl(webBase);
  host->setWebViewController([this](const char* url) { trace.push_back(std::string("web:") + url); });
  host->setLoginController([this] { trace.push_back("toLogin"); });
}

void HudFixture::TearDown() {
  for (cJSON* dump : dumps_) cJSON_Delete(dump);
  dumps_.clear();
  BackendFixture::TearDown();
  ButtonTouchManage::getInstance()->setIsClickEnable(false);
  engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
  engine::TextureCache::getInstance()->removeAllTextures();
}

void HudFixture::logIn() {
  storeSetting(UserService::kTokenKey, "hud-token");
  server.enqueueJson(R"({"code":0,"data":{"phone":"13800000000","nickName":"阿花","villageLevel":2}})");
  UserService::init();
  drain();
  ASSERT_TRUE(UserService::isLogin());
  trace.clear();
}

engine::Rect HudFixture::worldRect(const engine::Node* node) {
  const engine::Vec2 a = node->convertToWorldSpace(engine::Vec2());
  const engine::Vec2 b = node->convertToWorldSpace(
      engine::Vec2(node->getContentSize().width, node->getContentSize().height));
  return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

cJSON* HudFixture::dumpScene() {
  engine::Stage::getInstance()->step(1.f / 60);  // layouts place their children before drawing
  cJSON* dump = engine::SceneDump::toCJson(engine::Stage::getInstance()->getRunningScene());
  dumps_.push_back(dump);
  return dump;
}

int HudFixture::countInDump(const cJSON* root, const char* key, const std::string& value) {
  if (!root) return 0;
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(root, key);
  int n = cJSON_IsString(member) && value == member->valuestring ? 1 : 0;
  const cJSON* child = nullptr;
  cJSON_ArrayForEach(child, cJSON_GetObjectItemCaseSensitive(root, "children")) n += countInDump(child, key, value);
  return n;
}

engine::Image HudFixture::render(engine::Node* root, const std::string& file) {
  engine::CairoRenderer renderer;
  engine::Image image;
  renderer.render(root, engine::Viewport::fromView(*engine::Stage::getInstance()->getView()), image,
                  engine::Color4B(40, 90, 40, 255));
  vktest::expectGlAgrees(root, engine::Viewport::fromView(*engine::Stage::getInstance()->getView()), image,
                         engine::Color4B(40, 90, 40, 255));
  std::vector<uint8_t> png;
  EXPECT_TRUE(engine::encodePng(image, png));
  const char* binary = std::getenv("VK_BINARY_DIR");
  const std::string path = std::string(binary ? binary : ".") + "/" + file;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return image;
}

namespace {

engine::Image picture(engine::Node* root) {
  engine::CairoRenderer renderer;
  engine::Image image;
  renderer.render(root, engine::Viewport::fromView(*engine::Stage::getInstance()->getView()), image,
                  engine::Color4B(40, 90, 40, 255));
  return image;
}

}  // namespace

HudFixture::Drawn HudFixture::drawnBy(engine::Node* root, engine::Node* node) {
  const engine::Image with = picture(root);
  const bool visible = node->isVisible();
  node->setVisible(false);
  const engine::Image without = picture(root);
  node->setVisible(visible);
  Drawn drawn;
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
    drawn.bounds = engine::Rect(static_cast<float>(left), kHeight - static_cast<float>(bottom + 1),
                                static_cast<float>(right - left + 1), static_cast<float>(bottom - top + 1));
  }
  return drawn;
}

void HudFixture::expectDrawnWithin(engine::Node* root, engine::Node* node, const engine::Rect& area, double share) {
  const Drawn drawn = drawnBy(root, node);
  ASSERT_GT(drawn.pixels, 0) << "nothing of it is drawn";
  EXPECT_GE(drawn.bounds.getMinX(), std::floor(area.getMinX()) - 1);
  EXPECT_LE(drawn.bounds.getMaxX(), std::ceil(area.getMaxX()) + 1);
  EXPECT_GE(drawn.bounds.getMinY(), std::floor(area.getMinY()) - 1);
  EXPECT_LE(drawn.bounds.getMaxY(), std::ceil(area.getMaxY()) + 1);
  const float w = std::min(area.getMaxX(), kWidth) - std::max(area.getMinX(), 0.f);
  const float h = std::min(area.getMaxY(), kHeight) - std::max(area.getMinY(), 0.f);
  EXPECT_GE(drawn.pixels, share * std::max(0.f, w) * std::max(0.f, h)) << "too little of it is drawn";
}

uint32_t HudFixture::pixelAt(const engine::Image& image, const engine::Vec2& at) {
  return image.pixel(static_cast<int>(at.x), static_cast<int>(kHeight - at.y));
}

int HudFixture::count(const std::string& entry) const {
  return static_cast<int>(std::count(trace.begin(), trace.end(), entry));
}

}  // namespace hud_test
