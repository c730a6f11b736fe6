/*
 * Prepares the game for HUD tests and turns what a test sees into values it can check. Calls made
 * to the host land in `trace`, which `count` searches. The widget tree is read through cJSON
 * dumps, with keys added by a describer that must be registered before the first dump. Drawing is
 * judged by rendering the tree twice, with and without one node, and measuring the pixels that
 * differ.
 */
#include "tests/core/hud/HudFixture.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
  LaunchFixture::SetUp();
  // Shared by every test in the process, so the describer is registered once however many fixtures
  // are set up.
  static bool described = false;
  if (!described) {
    engine::SceneDump::addDescriber(describeWidgets);
    described = true;
  }
  // The game's own launch on the frame (its art, sheets and content scale), then an empty scene
  // for the piece under test.
  scene = launchEmptyScene(frameSize());
  ASSERT_NE(scene, nullptr);

  ButtonTouchManage::getInstance()->setIsClickEnable(false);
  GameControllerService* host = GameControllerService::getInstance();
  host->setWebBaseUrl(webBase);
  host->setWebViewController([this](const char* url) { trace.push_back(std::string("web:") + url); });
  host->setLoginController([this] { trace.push_back("toLogin"); });
}

void HudFixture::TearDown() {
  // Pointers handed out by dumpScene stay valid until here; a test must not delete them itself.
  for (cJSON* dump : dumps_) cJSON_Delete(dump);
  dumps_.clear();
  LaunchFixture::TearDown();
  ButtonTouchManage::getInstance()->setIsClickEnable(false);
}

void HudFixture::logIn() {
  storeSetting(UserService::kTokenKey, "hud-token");
  server.enqueueJson(R"({"code":0,"data":{"phone":"13800000000","nickName":"阿花","villageLevel":2}})");
  UserService::init();
  drain();
  ASSERT_TRUE(UserService::isLogin());
  // Drops whatever logging in recorded, so a test counts only its own entries.
  trace.clear();
}

cJSON* HudFixture::dumpScene() {
  engine::Stage::getInstance()->step(1.f / 60);  // layouts place their children before drawing
  cJSON* dump = engine::SceneDump::toCJson(engine::Stage::getInstance()->getRunningScene());
  dumps_.push_back(dump);
  return dump;
}

// Counts `root` itself, then recurses into "children"; a node without that array ends the descent.
// A root that lacks the key, with two matching children, gives 0 + 1 + 1 = 2.
int HudFixture::countInDump(const cJSON* root, const char* key, const std::string& value) {
  if (!root) return 0;
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(root, key);
  int n = cJSON_IsString(member) && value == member->valuestring ? 1 : 0;
  const cJSON* child = nullptr;
  cJSON_ArrayForEach(child, cJSON_GetObjectItemCaseSensitive(root, "children")) n += countInDump(child, key, value);
  return n;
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

// Parts of `node` covered by something opaque look the same in both renders and so do not count.
// The earlier visibility is put back, so a node that was hidden stays hidden.
HudFixture::Drawn HudFixture::drawnBy(engine::Node* root, engine::Node* node) {
  const engine::Image with = picture(root);
  const bool visible = node->isVisible();
  node->setVisible(false);
  const engine::Image without = picture(root);
  node->setVisible(visible);
  return difference(with, without);
}

void HudFixture::expectDrawnWithin(engine::Node* root, engine::Node* node, const engine::Rect& area, double share) {
  const Drawn drawn = drawnBy(root, node);
  ASSERT_GT(drawn.pixels, 0) << "nothing of it is drawn";
  // Rounding outward adds to the slack: an area from x 10.4 to 54.6 allows 9 to 56.
  EXPECT_GE(drawn.bounds.getMinX(), std::floor(area.getMinX()) - 1);
  EXPECT_LE(drawn.bounds.getMaxX(), std::ceil(area.getMaxX()) + 1);
  EXPECT_GE(drawn.bounds.getMinY(), std::floor(area.getMinY()) - 1);
  EXPECT_LE(drawn.bounds.getMaxY(), std::ceil(area.getMaxY()) + 1);
  const engine::Rect shown = visibleRect();
  const float w = std::min(area.getMaxX(), shown.getMaxX()) - std::max(area.getMinX(), shown.getMinX());
  const float h = std::min(area.getMaxY(), shown.getMaxY()) - std::max(area.getMinY(), shown.getMinY());
  // Clamping each side at zero matters when the area lies wholly off screen: two negative sides
  // would multiply into a positive demand.
  EXPECT_GE(drawn.area, share * std::max(0.f, w) * std::max(0.f, h)) << "too little of it is drawn";
}

int HudFixture::count(const std::string& entry) const {
  // Matches whole entries, so "web:" alone does not find "web:" followed by a URL.
  return static_cast<int>(std::count(trace.begin(), trace.end(), entry));
}

}  // namespace hud_test
