/*
 * Builds the scene that the dialog tests act on and the helpers that drive it. SetUp goes from
 * assets to view to map to host hooks, each step resting on the one before, and the hooks write
 * what the game asks of its host into `trace`. Tests then add a land, give it a record made from
 * landJson and tap through its dialogs, reading the result from `trace` or from a scene dump.
 * logIn queues the server's answer before starting the session. TearDown frees the dumps and
 * empties the shared caches.
 */
#include "tests/core/farm/FarmFixture.h"

#include <cjson/cJSON.h>

#include <cstdlib>

#include "core/app/AppDelegate.h"
#include "core/farm/AquacultureLandNode.h"
#include "core/farm/BreedLandNode.h"
#include "core/farm/EconomyLandNode.h"
#include "core/farm/FoodLandNode.h"
#include "core/hud/LoadDialog.h"
#include "core/records/LandDataInfo.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/util/StringHelper.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/gfx/TextureCache.h"
#include "engine/io/FileUtils.h"
#include "engine/render/SceneDump.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"

namespace farm_test {

// Strings go in unescaped, so a quote or backslash in orderNo or toolStr would break the JSON.
// std::to_string writes doubles with six decimals: a nutrient of 2.5 becomes 2.500000.
std::string landJson(int grade, int status, const std::vector<Parcel>& parcels, long long needVillagePoints,
                     double nutrient, double produce, const std::string& toolStr, long long toolNumber) {
  std::string list;
  for (const Parcel& p : parcels) {
    // The comma precedes every parcel but the first; with no parcels landList is an empty array.
    if (!list.empty()) list += ",";
    list += "{\"sort\":" + std::to_string(p.sort) + ",\"grade\":" + std::to_string(p.grade) +
            ",\"status\":" + std::to_string(p.status) + ",\"orderNo\":\"" + p.orderNo +
            "\",\"fruitingAmount\":" + std::to_string(p.fruitingAmount) + "}";
  }
  return "{\"grade\":" + std::to_string(grade) + ",\"status\":" + std::to_string(status) +
         ",\"needVillagePoints\":" + std::to_string(needVillagePoints) +
         ",\"needVillagePointsNutrient\":" + std::to_string(nutrient) +
         ",\"produceVillagePoints\":" + std::to_string(produce) + ",\"toolStr\":\"" + toolStr +
         "\",\"toolNumber\":" + std::to_string(toolNumber) + ",\"landList\":[" + list + "]}";
}

// Returns null if the map file cannot be loaded. On success the autorelease pool holds the map, so
// the caller must attach it to a parent to keep it and must not release it.
PlainMap* PlainMap::create() {
  auto* map = new PlainMap();
  if (!map->initWithTmxFile("scene/vk-main.tmx", "")) {
    map->release();
    return nullptr;
  }
  map->autorelease();
  return map;
}

namespace {

// Adds the fields the tests read from a dump. The first matching cast wins, and a node of another
// kind gets nothing extra.
void describeWidgets(const engine::Node& node, cJSON* object) {
  if (const auto* text = dynamic_cast<const engine::ui::Text*>(&node)) {
    // "text" is the dump's own.
    const engine::Color4B c = text->getTextColor();
    cJSON_AddStringToObject(object, "color",
                            (std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b)).c_str());
    cJSON_AddNumberToObject(object, "fontSize", text->getFontSize());
  } else if (const auto* button = dynamic_cast<const engine::ui::Button*>(&node)) {
    cJSON_AddStringToObject(object, "normal", button->getNormalImage().getName().c_str());
  } else if (const auto* image = dynamic_cast<const engine::ui::ImageView*>(&node)) {
    cJSON_AddStringToObject(object, "image", image->getImage().getName().c_str());
  }
}

}  // namespace

// Calls BackendFixture directly, as TearDown does; keep the two matched.
void FarmFixture::SetUp() {
  BackendFixture::SetUp();
  // SetUp runs once per test but this flag lasts for the whole process, so the describer is
  // registered a single time.
  static bool described = false;
  if (!described) {
    engine::SceneDump::addDescriber(describeWidgets);
    described = true;
  }
  const char* source = std::getenv("VK_SOURCE_DIR");
  // Must come before the string below is built, since constructing a std::string from null is
  // undefined.
  ASSERT_NE(source, nullptr) << "VK_SOURCE_DIR is set by CTest";
  // The art a launch on this frame uses, at its density.
  const std::string assets = std::string(source) + "/assets/";
  engine::FileUtils::getInstance()->setSearchPaths({assets + AppDelegate::artFolderForFrameHeight(kHeight), assets});
  engine::Stage::getInstance()->getView()->setContentScaleFactor(AppDelegate::contentScaleFactorForFrameHeight(kHeight));
  // The sheet names are relative, so the search paths have to be set by now.
  auto* frames = engine::SpriteFrameCache::getInstance();
  for (const char* sheet : {"ui/common.plist", "ui/dialog.plist", "scene/main_scene.plist"})
    ASSERT_TRUE(frames->addSpriteFramesWithFile(sheet)) << sheet;

  engine::Stage* stage = engine::Stage::getInstance();
  stage->getView()->setFrameSize(kWidth, kHeight);
  stage->getView()->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
  scene = engine::Scene::create();
  stage->runWithScene(scene);
  map = PlainMap::create();
  ASSERT_NE(map, nullptr);
  scene->addChild(map, 0, "word_map");
  mapNode = map->getTiledMap();
  mapNode->setPosition(kMapX, kMapY);

  GameControllerService* host = GameControllerService::getInstance();
  host->setLoginController([this] { trace.push_back("toLogin"); });
  host->setUIController([this] { trace.push_back("showUI"); }, [this] { trace.push_back("hideUI"); });
  // The hosts' own indicator: the core's loading dialog, which takes every tap while it is up.
  host->setLoadingController(
      [this](const char* text) {
        trace.push_back(std::string("loading:") + text);
        // The running scene is looked up when the hook runs, not captured, so the dialog follows a
        // scene change.
        LoadDialog::show(engine::Stage::getInstance()->getRunningScene(), text ? text : "");
      },
      [this] {
        trace.push_back("loaded");
        LoadDialog::hide(engine::Stage::getInstance()->getRunningScene());
      });
  // Seconds keep one decimal: a two-second toast "x" is recorded as "toast:x:2.0".
  host->setToastController([this](const char* text, float seconds) {
    trace.push_back(std::string("toast:") + text + ":" + StringHelper::to_string_with_precision(seconds, 1));
  });
  host->setResumptionIntegralDialogController(
      [this](int grade, const char* orderNo, double points, double amount) {
        // Points and amount keep two decimals: grade 1, order NO-1, 2.5 points and amount 4 give
        // "exchange:1:NO-1:2.50:4.00".
        trace.push_back("exchange:" + std::to_string(grade) + ":" + orderNo + ":" +
                        StringHelper::to_string_with_precision(points, 2) + ":" +
                        StringHelper::to_string_with_precision(amount, 2));
      });
}

void FarmFixture::TearDown() {
  for (cJSON* dump : dumps_) cJSON_Delete(dump);
  dumps_.clear();
  BackendFixture::TearDown();
  engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
  engine::TextureCache::getInstance()->removeAllTextures();
}

// Slots count from 1 but the array from 0: slot 1 is kParcelSpots[0].
const engine::Vec2 FarmFixture::kParcelSpots[3] = {{430, 660}, {570, 660}, {500, 760}};

BaseLandNode* FarmFixture::addLand(int landType, const engine::Vec2& at) {
  BaseLandNode* land = nullptr;
  // There is no default case: a type outside 1 to 4 leaves `land` null and the caller gets null
  // back.
  switch (landType) {
    case 1: land = FoodLandNode::create(mapNode); break;
    case 2: land = EconomyLandNode::create(mapNode); break;
    case 3: land = AquacultureLandNode::create(mapNode); break;
    case 4: land = BreedLandNode::create(mapNode); break;
  }
  if (!land) return nullptr;
  land->setName(LandDataInfo::getLandTypeName(static_cast<LandDataInfo::LandType>(landType)));
  land->setParcelPositions({{1, kParcelSpots[0]}, {2, kParcelSpots[1]}, {3, kParcelSpots[2]}});
  mapNode->addChild(land, 10);
  land->setPosition(at);
  return land;
}

LandDataInfo* FarmFixture::record(const std::string& json) {
  auto* land = new LandDataInfo();
  // A non-fatal check: a failed parse marks the test as failed, yet the record is still returned.
  EXPECT_EQ(land->parseJson(json), 0) << json;
  return land;
}

// The token and the reply must be in place before init, and drain lets the reply be handled before
// the checks. A failed profile still leaves the session logged in, only without user info.
void FarmFixture::logIn(double villagePoint, bool loadProfile) {
  storeSetting(UserService::kTokenKey, "farm-token");
  if (loadProfile) {
    server.enqueueJson("{\"code\":0,\"data\":{\"phone\":\"13800000000\",\"villagePoint\":" +
                       std::to_string(villagePoint) + "}}");
  } else {
    server.enqueueJson(R"({"code":500,"message":"档案暂不可用"})");
  }
  UserService::init();
  drain();
  ASSERT_TRUE(UserService::isLogin());
  ASSERT_EQ(UserService::getUserInfo() != nullptr, loadProfile);
  // Drops what the login itself recorded, so a test compares only the entries of its own actions.
  trace.clear();
}

void FarmFixture::drag(const engine::Vec2& from, const engine::Vec2& delta, int steps) {
  touchBegin(from);
  engine::Vec2 at = from;
  for (int i = 1; i <= steps; ++i) {
    // Each point is computed from the start, so rounding does not add up. From x 100 with delta 40
    // in 4 steps, the moves go to 110, 120, 130 and 140. With 0 steps the touch ends where it
    // began.
    at = engine::Vec2(from.x + delta.x * i / steps, from.y + delta.y * i / steps);
    touchMove(at);
  }
  touchEnd(at);
}

namespace {

// The first button under `root` whose normal picture is one of `names`.
engine::ui::Button* buttonShowing(engine::Node* root, std::initializer_list<const char*> names) {
  // Depth first, the node itself before its children. A button with another picture does not stop
  // the search; its children are still visited.
  if (auto* button = dynamic_cast<engine::ui::Button*>(root)) {
    for (const char* name : names)
      if (button->getNormalImage().getName() == name) return button;
  }
  for (engine::Node* child : root->getChildren())
    if (engine::ui::Button* found = buttonShowing(child, names)) return found;
  return nullptr;
}

}  // namespace

void FarmFixture::tapConfirm(engine::Node* dialog) {
  ASSERT_NE(dialog, nullptr) << "no dialog to confirm";
  engine::Stage::getInstance()->step(1.f / 60);
  engine::ui::Button* button = buttonShowing(dialog, {"confirm_button.png", "parce_cultivate_button_normal.png"});
  ASSERT_NE(button, nullptr) << "the dialog has no confirm button";
  // Kept before the tap, which may remove the dialog, so that a test can tap the same spot again.
  lastConfirm = centreOf(button);
  tap(lastConfirm);
}

void FarmFixture::tapClose(engine::Node* dialog) {
  ASSERT_NE(dialog, nullptr) << "no dialog to close";
  engine::Stage::getInstance()->step(1.f / 60);
  engine::ui::Button* button = buttonShowing(dialog, {"icon_close_dilaog.png"});
  ASSERT_NE(button, nullptr) << "the dialog has no close button";
  tap(centreOf(button));
}

// Compares whole entries: "toast" does not count "toast:x:2.0".
int FarmFixture::count(const std::string& entry) const {
  int n = 0;
  for (const std::string& line : trace) n += line == entry ? 1 : 0;
  return n;
}

// Each call makes a new tree that stays valid until TearDown; the caller must not delete it.
cJSON* FarmFixture::dumpScene() {
  cJSON* dump = engine::SceneDump::toCJson(scene);
  dumps_.push_back(dump);
  return dump;
}

// Appends to `out` without clearing it, a node's own text before its children's. A null node, or
// one without children, adds nothing more.
void FarmFixture::collectTexts(const cJSON* node, std::vector<std::string>& out) {
  if (!node) return;
  const cJSON* text = cJSON_GetObjectItemCaseSensitive(node, "text");
  if (cJSON_IsString(text)) out.emplace_back(text->valuestring);
  const cJSON* child = nullptr;
  cJSON_ArrayForEach(child, cJSON_GetObjectItemCaseSensitive(node, "children")) collectTexts(child, out);
}

}  // namespace farm_test
