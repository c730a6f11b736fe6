// Parcel and crop nodes on the launched village at both phone sizes: what each status shows, the hint's motion, taps and drags, the
// cultivation and harvest round trips with their balance arithmetic, a profile that has not
// loaded, and a reply that ends the session (every other moment: HostLogoutTest's table).
#include <gtest/gtest.h>

#include <cmath>

#include "core/farm/BaseLandNode.h"
#include "core/farm/CropNode.h"
#include "core/farm/LandParcelNode.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/map/MainWordMap.h"
#include "core/hud/CoinAnimationLayer.h"
#include "core/hud/MainSceneHud.h"
#include "core/records/LandDataInfo.h"
#include "core/services/EventManage.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/RefPtr.h"
#include "engine/gfx/ArtScale.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/SpriteFrameCache.h"
#include "tests/core/farm/LaunchedFarmFixture.h"

namespace farm_test {
namespace {

using engine::Vec2;

// Drives the food land through its own record and reads the results from the map, the parcel
// nodes, trace and the scripted server. Its groundOf hides the fixture's version and aims lower,
// so that the tap misses a crop standing on the parcel.
class ParcelNodeTest : public LaunchedFarmFixture {
 protected:
  // Opens the land with one parcel per entry (slots 1-3).
  void openLand(const std::vector<Parcel>& parcels, long long need = 30, double nutrient = 2.5, double produce = 10) {
    // The land takes over the new record here, so tests neither keep nor delete it.
    land->setData(record(landJson(1, 1, parcels, need, nutrient, produce)));
  }
  LandParcelNode* parcel(int index) {
    // Parcel nodes hang under the tile map, not under the land, and are found by name: slot 2 is
    // "FOODSTUFF_LAND2". The cast is unchecked, so the name must belong to a parcel node.
    return static_cast<LandParcelNode*>(mapNode->getChildByName("FOODSTUFF_LAND" + std::to_string(index)));
  }
  // A point on the parcel's ground picture that no crop covers (its lower edge).
  Vec2 groundOf(LandParcelNode* node) {
    const Vec2 centre = centreOf(node->getParcelButton());
    // Half the height down is the lower edge, and 2 units back up keeps the point inside the
    // button. With a height of 60 the tap lands 28 below the centre.
    return Vec2(centre.x, centre.y - node->getParcelButton()->getContentSize().height / 2 + 2);
  }
  // Needs a loaded profile: getUserInfo() is null after logIn(0, false).
  double points() const { return UserService::getUserInfo()->villagePoint; }
};

// Walks one parcel through the statuses. Only 3 shows the planting hint, 4 to 6 carry a crop, and
// only 6 adds the ripe marker. A tap on bare ground opens the dialog for 0, 3 and 7 but not where
// a crop grows.
TEST_P(ParcelNodeTest, StatusDecidesHintCropAndTap) {
  struct Row {
    int status;
    bool hint;
    bool crop;
    bool ripe;
    bool tapOpensDialog;
  };
  const Row rows[] = {
      {0, false, false, false, true}, {3, true, false, false, true}, {4, false, true, false, false},
      {5, false, true, false, false}, {6, false, true, true, false},  {7, false, false, false, true},
  };
  logIn();
  for (const Row& row : rows) {
    SCOPED_TRACE("status " + std::to_string(row.status));
    // Clearing first keeps the hint or crop of the previous row from being mistaken for this
    // one's.
    land->clear();
    openLand({{1, 1, row.status, "NO-1"}});
    LandParcelNode* node = parcel(1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParcelButton()->getTouchPriority(), LandParcelNode::kTouchPriority);
    EXPECT_EQ(node->isExistHud(), row.hint);
    EXPECT_EQ(node->isExistCrop(), row.crop);
    if (row.hint) {
      EXPECT_EQ(node->getHintHud()->getParent(), mapNode);
      EXPECT_EQ(node->getHintHud()->getLocalZOrder(), 700);
      EXPECT_EQ(node->getHintHud()->getSpriteFrameName(), "提示种植.png");
    }
    if (row.crop) {
      CropNode* crop = node->getCropNode();
      EXPECT_EQ(crop->getParent(), mapNode);
      EXPECT_EQ(crop->getLocalZOrder(), 600);
      // The crop stands 10 units above the parcel's marker, and both are in the tile map's
      // coordinates.
      EXPECT_EQ(crop->getPosition(), Vec2(parcelSpot(1).x, parcelSpot(1).y + 10));
      EXPECT_EQ(crop->getHarvestHud() != nullptr, row.ripe);
    }
    trace.clear();
    tap(groundOf(node));
    EXPECT_EQ(node->getOpenDialog() != nullptr, row.tapOpensDialog);
    // hideUI comes with the opening of the dialog, so a tap that opens nothing must not leave the
    // host's interface hidden.
    EXPECT_EQ(count("hideUI"), row.tapOpensDialog ? 1 : 0);
    // An open dialog would otherwise still lie over the map when the next row taps.
    if (node->getOpenDialog()) tapClose(node->getOpenDialog());
  }
}

// Grades 2 and 3 share one picture, and the unknown grade 9 falls back to it as well, as does a
// slot that has no record.
TEST_P(ParcelNodeTest, GroundPictureFollowsTheParcelGrade) {
  const std::pair<int, const char*> rows[] = {
      {1, "粮食土地.png"}, {2, "经济土地.png"}, {3, "经济土地.png"}, {4, "牛棚.png"}, {9, "经济土地.png"}};
  for (const auto& [grade, frame] : rows) {
    land->clear();
    openLand({{1, grade, 0, "NO-1"}});
    EXPECT_EQ(parcel(1)->getParcelButton()->getNormalImage().getName(), frame) << grade;
  }
  EXPECT_EQ(parcel(2)->getParcelData(), nullptr) << "slot 2 has no record";
  EXPECT_EQ(parcel(2)->getParcelButton()->getNormalImage().getName(), "经济土地.png");
}

// Slot 1 gets a record and slot 2 none. The tap on slot 2 must cause no host call at all, not even
// hideUI.
TEST_P(ParcelNodeTest, ParcelWithoutRecordIgnoresTaps) {
  logIn();
  openLand({{1, 1, 3, "NO-1"}});
  tap(groundOf(parcel(2)));
  EXPECT_EQ(parcel(2)->getOpenDialog(), nullptr);
  EXPECT_TRUE(trace.empty());
}

// One period is a 2-second rise and a 2-second fall. The 64 steps of 0.125 s cover 8 seconds, that
// is two periods, so a drift from one period to the next would show up.
TEST_P(ParcelNodeTest, HintBobsBetween15And25UnitsAboveTheParcelEvery4Seconds) {
  openLand({{1, 1, 3, "NO-1"}});
  engine::Sprite* hint = parcel(1)->getHintHud();
  ASSERT_NE(hint, nullptr);
  const Vec2 spot = parcelSpot(1);
  EXPECT_EQ(hint->getPosition(), Vec2(spot.x, spot.y + 15));
  float lowest = 1e9f, highest = -1e9f;
  const float dt = 0.125f;  // exact in binary, so 16 steps are exactly 2 seconds
  for (int step = 1; step <= 64; ++step) {
    engine::Stage::getInstance()->step(dt);
    const float rise = hint->getPositionY() - spot.y;
    lowest = std::min(lowest, rise);
    highest = std::max(highest, rise);
    EXPECT_FLOAT_EQ(hint->getPositionX(), spot.x);
    // Steps 16 and 48 match here, which are 2 s and 6 s; steps 32 and 64 match the check below.
    if (step % 32 == 16) {
      EXPECT_NEAR(rise, 25.f, 1e-3) << "top at 2 s, 6 s";
    }
    if (step % 32 == 0) {
      EXPECT_NEAR(rise, 15.f, 1e-3) << "back down at 4 s, 8 s";
    }
  }
  EXPECT_NEAR(lowest, 15.f, 1e-3);
  EXPECT_NEAR(highest, 25.f, 1e-3);
  // Bounce-in easing: a quarter of the way into a rise the hint has barely left the bottom.
  engine::Stage::getInstance()->step(0.5f);
  // The time is now 8.5 s, 0.5 s into a 2-second rise. Linear motion would stand at 15 + 10 / 4 =
  // 17.5, so staying below 17 proves the easing.
  EXPECT_LT(hint->getPositionY() - spot.y, 17.f);
}

// A removal with clean-up stops every action below the map; put back, the hint bobs again.
TEST_P(ParcelNodeTest, HintKeepsBobbingAfterTheMapIsPutBack) {
  openLand({{1, 1, 3, "NO-1"}});
  engine::Sprite* hint = parcel(1)->getHintHud();
  ASSERT_NE(hint, nullptr);
  const Vec2 spot = parcelSpot(1);
  // Removal drops the parent's reference, so without this one the map could be destroyed before it
  // is added again.
  engine::RefPtr<engine::Node> keep(map);
  // Both kinds of removal are tried, and the clean-up is repeated to show that the restart works
  // more than once.
  for (bool cleanup : {true, false, true}) {
    SCOPED_TRACE(cleanup ? "removed with clean-up" : "removed without clean-up");
    // Stops the hint in mid-motion, so the removal does not happen to fall on a resting point.
    engine::Stage::getInstance()->step(0.75f);
    map->removeFromParentAndCleanup(cleanup);
    scene->addChild(map, 0, "word_map");
    ASSERT_EQ(parcel(1)->getHintHud(), hint);
    float highest = -1e9f;
    // 40 steps of 0.1 s make one 4-second period, so the top must be passed wherever the motion
    // resumes.
    for (int step = 0; step < 40; ++step) {
      engine::Stage::getInstance()->step(0.1f);
      highest = std::max(highest, hint->getPositionY() - spot.y);
      EXPECT_GE(hint->getPositionY() - spot.y, 15.f - 1e-3f);
    }
    // The tolerance is wide because samples 0.1 s apart may fall just beside the top.
    EXPECT_NEAR(highest, 25.f, 0.5f) << "a whole period after it was put back";
  }
}

// Builds crops directly from records, with no land or map. The unknown grade 7 still yields a
// crop, with empty picture names, so kind and status are decided separately.
TEST_P(ParcelNodeTest, CropTableFramesAndRipeMarker) {
  struct Row {
    int grade;
    const char* crop;
    const char* ripe;
  };
  const Row rows[] = {{1, "水稻.png", "水稻收获.png"}, {2, "花.png", "花收获.png"},
                      {3, "小鱼2.png", "小鱼收获.png"}, {4, "牛.png", "牛收获.png"}, {7, "", ""}};
  LandDataInfo landRecord;
  for (const Row& row : rows) {
    for (int status = 0; status <= 7; ++status) {
      ParcelDataInfo parcelRecord;
      parcelRecord.grade = row.grade;
      parcelRecord.status = status;
      CropNode* crop = CropNode::create(&landRecord, &parcelRecord);
      // create() returns null for any status from 0 to 7 outside 4 to 6, hence the skip on the
      // next line.
      ASSERT_EQ(crop != nullptr, status >= 4 && status <= 6) << status;
      if (!crop) continue;
      EXPECT_EQ(crop->getCropSpriteFrame(), row.crop);
      EXPECT_EQ(crop->getCropHarvestHudSpriteFrame(), row.ripe);
      EXPECT_EQ(crop->getCropButton()->getNormalImage().getName(), row.crop);
      EXPECT_EQ(crop->getCropButton()->getTouchPriority(), CropNode::kTouchPriority);
      // An unknown kind still gets its (empty) marker sprite.
      ASSERT_EQ(crop->getHarvestHud() != nullptr, status == 6);
      if (crop->getHarvestHud() && row.ripe[0]) {
        EXPECT_EQ(crop->getHarvestHud()->getSpriteFrameName(), row.ripe);
        // The marker sits at the top of the crop's button, so its y equals the button's height,
        // whichever crop is shown.
        EXPECT_EQ(crop->getHarvestHud()->getPosition(), Vec2(0, crop->getCropButton()->getContentSize().height));
        // The height of 56 design units may be off by a rounding error that shrinks as the art
        // scale grows.
        EXPECT_NEAR(crop->getHarvestHud()->getPosition().y, 56, 0.5f / engine::ArtScale::factor());
      }
    }
  }
}

// Uses slot 2 with status 0, which has no hint or crop to catch the touch. The deltas come in
// opposite pairs, so the map is back at its start after each pair; moving down comes before up
// because of the limit.
TEST_P(ParcelNodeTest, DragsOnParcelsPanTheMapAndNeverClick) {
  logIn();
  openLand({{1, 1, 3, "NO-1"}, {2, 1, 0, "NO-2"}});
  // From the first screen's place, which lies at the map's upper drag limit.
  const Vec2 deltas[] = {{-30, 0}, {30, 0}, {0, -30}, {0, 30}};
  for (const Vec2& delta : deltas) {
    const Vec2 before = mapNode->getPosition();
    // The ground point is looked up anew for each drag, since the parcel moves along with the map.
    drag(groundOf(parcel(2)), delta);
    // Frame pixels back to design units: exact but for float rounding at 2.087.
    EXPECT_NEAR(mapNode->getPositionX(), before.x + delta.x, 0.01f);
    EXPECT_NEAR(mapNode->getPositionY(), before.y + delta.y, 0.01f);
  }
  EXPECT_EQ(parcel(2)->getOpenDialog(), nullptr);
  EXPECT_TRUE(trace.empty());
  // One move event, then release: still a click.
  const Vec2 at = groundOf(parcel(2));
  // A single 3-unit move stays a click, while the four-move drags above did not open the dialog.
  touchBegin(at);
  touchMove(Vec2(at.x + 3, at.y));
  touchEnd(Vec2(at.x + 3, at.y));
  EXPECT_NE(parcel(2)->getOpenDialog(), nullptr);
}

// The crop's button keeps the touch to itself: the map below stays put and the drag is no click.
// The tap afterwards shows that the crop still reacts. Its 0.00 is the default fruitingAmount.
TEST_P(ParcelNodeTest, DragOnCropNeitherPansNorClicks) {
  logIn();
  openLand({{1, 1, 4, "NO-1"}});
  CropNode* crop = parcel(1)->getCropNode();
  const Vec2 before = mapNode->getPosition();
  drag(centreOf(crop->getCropButton()), Vec2(-40, 20));
  EXPECT_EQ(mapNode->getPosition(), before);
  EXPECT_TRUE(trace.empty());
  tap(centreOf(crop->getCropButton()));
  EXPECT_EQ(trace, (std::vector<std::string>{"exchange:1:NO-1:100.00:0.00"}));
}

// The cost is needVillagePoints plus nutrient, so 100 - 30 - 2.5 = 67.5. The produce of 10 plays
// no part until harvest.
TEST_P(ParcelNodeTest, SuccessfulCultivationTakesTheCostsAndPlantsAGrowingCrop) {
  logIn(100);
  openLand({{1, 1, 3, "NO-1"}}, 30, 2.5, 10);
  tap(groundOf(parcel(1)));
  ParcelCultivateDialog* dialog = parcel(1)->getOpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->getParent(), scene);
  EXPECT_EQ(dialog->getLocalZOrder(), 900);
  // The reply must be queued before the tap that sends the request; drain() then lets it arrive.
  server.enqueueJson(R"({"code":0,"data":null})");
  tapConfirm(dialog);
  drain();

  EXPECT_DOUBLE_EQ(points(), 67.5);
  // The stored profile is checked as well as the one in memory, so a restart would begin with the
  // same balance.
  auto stored = parseUserInfo(storedSetting(UserService::kUserInfoKey));
  ASSERT_NE(stored, nullptr);
  EXPECT_DOUBLE_EQ(stored->villagePoint, 67.5);
  // hideUI belongs to the opening tap. The loading dialog ends before the cultivation dialog
  // closes and brings the interface back.
  EXPECT_EQ(trace, (std::vector<std::string>{"hideUI", "loading:正在请求中", "loaded", "showUI"}));
  const auto request = server.requests().back();
  EXPECT_EQ(request.target, "/dz/bteu/village/acre/exchangeVillageAcre");
  // The body is compared byte for byte, tabs and line breaks included. The parcel is named by its
  // grade and sort.
  EXPECT_EQ(request.body, "{\n\t\"grade\":\t1,\n\t\"sort\":\t1\n}");
  EXPECT_EQ(parcel(1)->getOpenDialog(), nullptr);
  // The new status is set locally: the reply carried no data. Status 4 means the hint gives way to
  // a crop without a ripe marker.
  EXPECT_EQ(parcel(1)->getParcelData()->status, 4);
  EXPECT_FALSE(parcel(1)->isExistHud());
  ASSERT_TRUE(parcel(1)->isExistCrop());
  EXPECT_EQ(parcel(1)->getCropNode()->getHarvestHud(), nullptr);
}

// The backend's own message is toasted. There is no showUI in the trace because the dialog stays
// open, ready for another try, and the hint and balance are untouched.
TEST_P(ParcelNodeTest, FailedCultivationToastsAndLeavesDialogAndPoints) {
  logIn(100);
  openLand({{1, 1, 3, "NO-1"}});
  tap(groundOf(parcel(1)));
  server.enqueueJson(R"({"code":4005,"message":"种子不足"})");
  tapConfirm(parcel(1)->getOpenDialog());
  drain();
  EXPECT_EQ(trace, (std::vector<std::string>{"hideUI", "loading:正在请求中", "loaded", "toast:种子不足:2.0"}));
  EXPECT_NE(parcel(1)->getOpenDialog(), nullptr);
  EXPECT_DOUBLE_EQ(points(), 100);
  EXPECT_TRUE(parcel(1)->isExistHud());
  EXPECT_FALSE(parcel(1)->isExistCrop());
}

// With no profile there is no balance to deduct from, so none may be invented in memory or in
// storage. The planting itself still goes through and the dialog closes.
TEST_P(ParcelNodeTest, CultivationWithoutLoadedProfilePlantsAndLeavesBalanceToServer) {
  logIn(0, false);
  openLand({{1, 1, 3, "NO-1"}});
  tap(groundOf(parcel(1)));
  ASSERT_NE(parcel(1)->getOpenDialog(), nullptr);
  server.enqueueJson(R"({"code":0})");
  tapConfirm(parcel(1)->getOpenDialog());
  drain();
  EXPECT_EQ(UserService::getUserInfo(), nullptr);
  EXPECT_EQ(storedSetting(UserService::kUserInfoKey), "<none>");
  EXPECT_EQ(parcel(1)->getOpenDialog(), nullptr);
  EXPECT_TRUE(parcel(1)->isExistCrop());
  EXPECT_EQ(count("showUI"), 1);
}

// Covers both growing statuses, with and without a profile. A missing profile is passed to the
// host as 0.00 points, while the order number and fruiting amount still come from the parcel.
TEST_P(ParcelNodeTest, TapOnGrowingCropOffersTheExchangeAndSendsNothing) {
  struct Row {
    bool profile;
    const char* expected;
  };
  const Row rows[] = {{true, "exchange:1:NO-7:88.25:12.50"}, {false, "exchange:1:NO-7:0.00:12.50"}};
  for (const Row& row : rows) {
    // Ends the previous row's session, so that the second login really starts without a profile.
    UserService::loginOut();
    logIn(88.25, row.profile);
    const size_t sent = server.requestCount();
    for (int status : {4, 5}) {
      land->clear();
      openLand({{1, 1, status, "NO-7", 12.5}});
      trace.clear();
      tap(centreOf(parcel(1)->getCropNode()->getCropButton()));
      EXPECT_EQ(trace, (std::vector<std::string>{row.expected}));
    }
    drain();
    // Checked after drain(), so that a request which was merely delayed would be counted too.
    EXPECT_EQ(server.requestCount(), sent);
  }
}

// The first harvest credits 100 + 12.25 = 112.25. The parcel's status stays 6 in memory, so a
// second tap sends another request and credits 12.25 again, giving 124.5.
TEST_P(ParcelNodeTest, HarvestAddsTheProduceRemovesTheMarkerThrowsTheCoinsAndCanBeRepeated) {
  logIn(100);
  openLand({{1, 1, 6, "NO-6"}}, 30, 2.5, 12.25);
  // The sprite frames are loaded before the HUD is attached; the HUD supplies the layer on which
  // the coins are counted.
  ASSERT_TRUE(engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/main_ui.plist"));
  ASSERT_TRUE(MainSceneHud::attach(scene));
  CropNode* crop = parcel(1)->getCropNode();
  ASSERT_NE(crop->getHarvestHud(), nullptr);
  server.enqueueJson(R"({"code":0,"data":{"ignored":true}})");
  tap(centreOf(crop->getCropButton()));
  EXPECT_EQ(trace, (std::vector<std::string>{"loading:正在请求中"}));
  // The coins wait for the reply: right after the tap only the loading dialog has been asked for.
  EXPECT_TRUE(MainSceneHud::coinLayer()->getChildren().empty());
  drain();
  EXPECT_EQ(trace, (std::vector<std::string>{"loading:正在请求中", "loaded", "toast:收获成功:3.5"}));
  EXPECT_DOUBLE_EQ(points(), 112.25);
  // The coins start about the crop: at most 80 across and 10 up or down of its centre, hopping
  // at most 80 high on the spot.
  const Vec2 from = centreOf(crop->getCropButton());
  ASSERT_EQ(MainSceneHud::coinLayer()->getChildren().size(), static_cast<size_t>(MainSceneHud::kCoinCount));
  for (engine::Node* coin : MainSceneHud::coinLayer()->getChildren()) {
    EXPECT_LE(std::abs(coin->getPositionX() - from.x), 80.01f);
    EXPECT_GE(coin->getPositionY(), from.y - 10.01f);
    // The upper bound adds the 80-unit hop to the 10 units of scatter, as a coin may be caught
    // anywhere in its hop. The lower bound needs only the scatter.
    EXPECT_LE(coin->getPositionY(), from.y + 10.01f + 80.f);
  }
  // From here on there is no coin layer, so the second harvest also shows that the credit does not
  // depend on the animation.
  MainSceneHud::detach();
  EXPECT_EQ(crop->getHarvestHud(), nullptr);
  EXPECT_EQ(parcel(1)->getCropNode(), crop) << "the crop stays";
  EXPECT_EQ(parcel(1)->getParcelData()->status, 6);
  const auto request = server.requests().back();
  EXPECT_EQ(request.target, "/dz/bteu/village/acre/harvestOperation");
  EXPECT_EQ(request.body, "{\n\t\"orderNo\":\t\"NO-6\"\n}");

  const size_t sent = server.requestCount();
  tap(centreOf(crop->getCropButton()));
  drain();
  EXPECT_EQ(server.requestCount(), sent + 1) << "status is still 6 in memory";
  EXPECT_DOUBLE_EQ(points(), 124.5);
}

// A refusal changes nothing but the trace: the marker stays, so the player still sees a ripe crop,
// and no produce is credited.
TEST_P(ParcelNodeTest, FailedHarvestToastsAndKeepsTheMarker) {
  logIn(100);
  openLand({{1, 1, 6, "NO-6"}});
  server.enqueueJson(R"({"code":4010,"message":"尚未成熟"})");
  tap(centreOf(parcel(1)->getCropNode()->getCropButton()));
  drain();
  EXPECT_EQ(trace, (std::vector<std::string>{"loading:正在请求中", "loaded", "toast:尚未成熟:2.0"}));
  EXPECT_NE(parcel(1)->getCropNode()->getHarvestHud(), nullptr);
  EXPECT_DOUBLE_EQ(points(), 100);
}

// Only the credit depends on the profile. The success toast and the removal of the marker happen
// without one, and no profile is created.
TEST_P(ParcelNodeTest, HarvestWithoutLoadedProfileStillCompletes) {
  logIn(0, false);
  openLand({{1, 1, 6, "NO-6"}});
  server.enqueueJson(R"({"code":0})");
  tap(centreOf(parcel(1)->getCropNode()->getCropButton()));
  drain();
  EXPECT_EQ(trace, (std::vector<std::string>{"loading:正在请求中", "loaded", "toast:收获成功:3.5"}));
  EXPECT_EQ(parcel(1)->getCropNode()->getHarvestHud(), nullptr);
  EXPECT_EQ(UserService::getUserInfo(), nullptr);
}

// Parcel 1 brings a hint and parcel 2 a ripe crop. Both hang under the tile map rather than under
// the parcel, so removing the parcel's children alone would leave them behind.
TEST_P(ParcelNodeTest, ClearAllViewLeavesNothingOnTheMap) {
  openLand({{1, 1, 3, "NO-1"}, {2, 1, 6, "NO-2"}});
  for (int index : {1, 2}) {
    LandParcelNode* node = parcel(index);
    // The addresses are taken before the clearing and afterwards only compared, not followed,
    // since the nodes may be gone by then.
    engine::Node* hint = node->getHintHud();
    engine::Node* crop = node->getCropNode();
    node->clearAllView();
    EXPECT_FALSE(node->isExistHud());
    EXPECT_FALSE(node->isExistCrop());
    EXPECT_EQ(node->getChildrenCount(), 0u);
    for (engine::Node* child : mapNode->getChildren()) {
      EXPECT_NE(child, hint);
      EXPECT_NE(child, crop);
    }
  }
}

// Code 1002 logs the user out while the cultivation dialog and the loading dialog are both open,
// and neither may remain.
TEST_P(ParcelNodeTest, ReplyThatEndsTheSessionDuringCultivationClosesEverything) {
  clearLandsAtLogout();
  logIn();
  openLand({{1, 1, 3, "NO-1"}});
  tap(groundOf(parcel(1)));
  server.enqueueJson(R"({"code":1002,"message":"expired"})");
  tapConfirm(parcel(1)->getOpenDialog());
  drain();
  EXPECT_FALSE(UserService::isLogin());
  EXPECT_EQ(dialogsOnScene(), 0u);
  // showUI precedes loaded here, the reverse of a successful cultivation: the logout closes the
  // dialog before the loading ends. The toast has the game's own text, not the reply's "expired".
  EXPECT_EQ(trace, (std::vector<std::string>{"hideUI", "loading:正在请求中", "showUI", "loaded", "toast:登录已失效:2.0"}));
}

// Runs each test above once per phone frame size, which matters for the touch positions and the
// scale-dependent tolerances.
INSTANTIATE_TEST_SUITE_P(Phones, ParcelNodeTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
                         testing_support::frameName);

}  // namespace
}  // namespace farm_test
