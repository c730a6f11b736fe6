/*
 * Launches the game for each farm test, answers it from scripted replies and drives it with
 * touches. SetUp installs the host callbacks before the launch, so what the core asks of its host
 * lands in trace in call order, and then looks up the village, its map and the food land.
 * logInWithLands queues its replies before it starts the session, because requests take them in
 * queue order. The tap helpers step one frame so that a new dialog is laid out, then find the
 * button by the picture it shows. SetUp and the login end by emptying trace.
 */
#include "tests/core/farm/LaunchedFarmFixture.h"

#include <initializer_list>

#include "core/farm/BaseLandNode.h"
#include "core/farm/LandParcelNode.h"
#include "core/farm/OpenLandDilaog.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/hud/LoadDialog.h"
#include "core/records/LandDataInfo.h"
#include "core/map/MainScene.h"
#include "core/map/MainWordMap.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/util/StringHelper.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Stage.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/ui/Button.h"

namespace farm_test {

// The strings are inserted without escaping, so orderNo and toolStr must hold no quotes or
// backslashes. std::to_string writes a double with six decimals: a nutrient of 2.5 becomes
// 2.500000.
std::string landJson(int grade, int status, const std::vector<Parcel>& parcels, long long needVillagePoints,
                     double nutrient, double produce, const std::string& toolStr, long long toolNumber) {
  std::string list;
  for (const Parcel& p : parcels) {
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

namespace {

// Searches depth first, a node before its children, and returns the first button whose normal
// picture bears one of the names, or null. Callers thus need no knowledge of a dialog's node tree,
// but must follow a renamed picture.
engine::ui::Button* buttonShowing(engine::Node* root, std::initializer_list<const char*> names) {
  if (auto* button = dynamic_cast<engine::ui::Button*>(root)) {
    for (const char* name : names)
      if (button->getNormalImage().getName() == name) return button;
  }
  for (engine::Node* child : root->getChildren())
    if (engine::ui::Button* found = buttonShowing(child, names)) return found;
  return nullptr;
}

}  // namespace

void LaunchedFarmFixture::SetUp() {
  LaunchFixture::SetUp();
  GameControllerService* host = GameControllerService::getInstance();
  host->setLoginController([this] { trace.push_back("toLogin"); });
  host->setUIController([this] { trace.push_back("showUI"); }, [this] { trace.push_back("hideUI"); });
  host->setLoadingController(
      [this](const char* text) {
        trace.push_back(std::string("loading:") + text);
        LoadDialog::show(engine::Stage::getInstance()->getRunningScene(), text ? text : "");
      },
      [this] {
        trace.push_back("loaded");
        LoadDialog::hide(engine::Stage::getInstance()->getRunningScene());
      });
  // Tests compare this text exactly: a two-second toast ends in ":2.0", since the duration is
  // written with one decimal.
  host->setToastController([this](const char* text, float seconds) {
    trace.push_back(std::string("toast:") + text + ":" + StringHelper::to_string_with_precision(seconds, 1));
  });
  // Both amounts get two decimals, so 88.25 points and a fruiting amount of 12.5 read
  // "exchange:1:NO-7:88.25:12.50".
  host->setResumptionIntegralDialogController([this](int grade, const char* orderNo, double points, double amount) {
    trace.push_back("exchange:" + std::to_string(grade) + ":" + orderNo + ":" +
                    StringHelper::to_string_with_precision(points, 2) + ":" +
                    StringHelper::to_string_with_precision(amount, 2));
  });
  launch(GetParam());
  // A fatal assertion inside launch() returns from launch() alone, so SetUp has to stop here by
  // itself.
  ASSERT_FALSE(HasFatalFailure());
  village = dynamic_cast<MainScene*>(engine::Stage::getInstance()->getRunningScene());
  ASSERT_NE(village, nullptr) << "the launch runs the main scene";
  scene = village;
  map = village->getWordMap();
  ASSERT_NE(map, nullptr);
  mapNode = map->getTiledMap();
  land = landOf(1);
  ASSERT_NE(land, nullptr);
  trace.clear();
}

void LaunchedFarmFixture::logInWithLands(double villagePoint, const std::string& lands, bool loadProfile) {
  storeSetting(UserService::kTokenKey, "farm-token");
  // The land list reply must be queued first and the profile second, matching the order in which
  // the main scene asks for them.
  server.enqueueJson("{\"code\":0,\"data\":[" + lands + "]}");
  if (loadProfile) {
    server.enqueueJson("{\"code\":0,\"data\":{\"phone\":\"13800000000\",\"villagePoint\":" +
                       std::to_string(villagePoint) + "}}");
  } else {
    // An error code instead of a profile leaves the session logged in while getUserInfo() stays
    // null, which line-by-line checks below confirm.
    server.enqueueJson(R"({"code":500,"message":"档案暂不可用"})");
  }
  UserService::init();
  drain();
  ASSERT_TRUE(UserService::isLogin());
  ASSERT_EQ(UserService::getUserInfo() != nullptr, loadProfile);
  engine::Stage::getInstance()->step(1.f / 60);  // what the records made is laid out
  trace.clear();
}

BaseLandNode* LaunchedFarmFixture::landOf(int landType) const { return map->getLandNode(landType); }

LandParcelNode* LaunchedFarmFixture::parcelOf(int landType, int index) const {
  BaseLandNode* owner = landOf(landType);
  if (!owner) return nullptr;
  for (LandParcelNode* node : owner->getParcelNodes())
    if (node && node->getParcelIndex() == index) return node;
  return nullptr;
}

engine::Vec2 LaunchedFarmFixture::parcelSpot(int index) const {
  const auto& markers = map->getLandMapInfos().at(1).parcelPositions;
  auto found = markers.find(index);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. A missing marker fails the test and yields the origin.
  EXPECT_NE(found, markers.end()) << "no parcel marker " << index;
  return found == markers.end() ? engine::Vec2() : found->second;
}

void LaunchedFarmFixture::drag(const engine::Vec2& from, const engine::Vec2& delta, int steps) {
  touchBegin(from);
  engine::Vec2 at = from;
  for (int i = 1; i <= steps; ++i) {
    // Each point is computed from the start, not from the previous point, so rounding does not add
    // up. A delta of -30 in 4 steps visits -7.5, -15, -22.5 and -30.
    at = engine::Vec2(from.x + delta.x * i / steps, from.y + delta.y * i / steps);
    touchMove(at);
  }
  touchEnd(at);
}

LandDataInfo* LaunchedFarmFixture::record(const std::string& json) {
  auto* land = new LandDataInfo();
  // A parse failure is reported with the JSON text, yet the record is still returned to the
  // caller.
  EXPECT_EQ(land->parseJson(json), 0) << json;
  return land;
}

engine::Vec2 LaunchedFarmFixture::groundOf(const LandParcelNode* parcel) {
  const engine::Vec2 centre = centreOf(parcel->getParcelButton());
  // The y axis points up, so subtracting a quarter of the height lands halfway between the centre
  // and the lower edge.
  return engine::Vec2(centre.x, centre.y - parcel->getParcelButton()->getContentSize().height / 4);
}

void LaunchedFarmFixture::tapConfirm(engine::Node* dialog) {
  ASSERT_NE(dialog, nullptr) << "no dialog to confirm";
  engine::Stage::getInstance()->step(1.f / 60);
  // Two names are given because the farm dialogs use different confirm pictures; whichever comes
  // first in the tree is tapped.
  engine::ui::Button* button = buttonShowing(dialog, {"confirm_button.png", "parce_cultivate_button_normal.png"});
  ASSERT_NE(button, nullptr) << "the dialog has no confirm button";
  lastConfirm = centreOf(button);
  tap(lastConfirm);
}

void LaunchedFarmFixture::tapClose(engine::Node* dialog) {
  ASSERT_NE(dialog, nullptr) << "no dialog to close";
  engine::Stage::getInstance()->step(1.f / 60);
  engine::ui::Button* button = buttonShowing(dialog, {"icon_close_dilaog.png"});
  ASSERT_NE(button, nullptr) << "the dialog has no close button";
  tap(centreOf(button));
}

// Looks at direct children of the running scene only. The loading dialog is recognised by its node
// name, the two farm dialogs by their type.
size_t LaunchedFarmFixture::dialogsOnScene() const {
  size_t n = 0;
  for (engine::Node* child : engine::Stage::getInstance()->getRunningScene()->getChildren()) {
    if (dynamic_cast<OpenLandDilaog*>(child) || dynamic_cast<ParcelCultivateDialog*>(child) ||
        child->getName() == LoadDialog::kName)
      ++n;
  }
  return n;
}

int LaunchedFarmFixture::count(const std::string& entry) const {
  int n = 0;
  // Whole entries are compared, so a toast is counted only when its text and duration are given
  // too.
  for (const std::string& line : trace) n += line == entry ? 1 : 0;
  return n;
}

}  // namespace farm_test
