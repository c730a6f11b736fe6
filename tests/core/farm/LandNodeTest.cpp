// Land nodes on the launched village at both phone sizes: every state and tap, the reclamation round trip against the scripted backend,
// replacing and clearing records, drags on a land, and a reply that ends the session (a session
// ending at every other moment of an action is HostLogoutTest's table).
#include <gtest/gtest.h>

#include "core/backend/BaseApi.h"
#include "core/farm/BaseLandNode.h"
#include "core/farm/LandParcelNode.h"
#include "core/farm/OpenLandDilaog.h"
#include "core/records/LandDataInfo.h"
#include "core/services/GameControllerService.h"
#include "core/services/EventManage.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "tests/core/farm/LaunchedFarmFixture.h"

namespace farm_test {
namespace {

using engine::Vec2;

// Each entry gives slot, grade, status and order number. The three statuses are picked to differ
// on the map: 3 shows a hint, 0 shows nothing extra and 4 shows a growing crop, so this set puts
// five nodes on the map.
const std::vector<Parcel> kThreeParcels = {{1, 1, 3, "NO-1"}, {2, 1, 0, "NO-2"}, {3, 1, 4, "NO-3"}};

class LandNodeTest : public LaunchedFarmFixture {
 protected:
  void tapLand() { tap(centreOf(land->getLandButton())); }
  OpenLandDilaog* openDialog() { return land->getOpenDialog(); }
  // Reads the normal picture, not the pressed one; a test that cares about both has to check the
  // pressed picture itself.
  const std::string& landFrame() const { return land->getLandButton()->getNormalImage().getName(); }
};

TEST_P(LandNodeTest, FramesFollowTheKindOfLandAndItsState) {
  struct Row {
    int type;
    const char* closed;
    const char* open;
  };
  const Row rows[] = {{1, "food_land.png", "food_land_open.png"},
                      {2, "economy_land.png", "economy_land_open.png"},
                      {3, "aquatic_land.png", "aquatic_land_open.png"},
                      {4, "pasture_land.png", "pasture_land_open.png"}};
  for (const Row& row : rows) {
    BaseLandNode* node = landOf(row.type);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getLandType(), row.type);
    EXPECT_EQ(node->getLandButton()->getNormalImage().getName(), row.closed);
    EXPECT_EQ(node->getLandButton()->getTouchPriority(), BaseLandNode::kTouchPriority);
    node->setData(record(landJson(row.type, 0)));
    EXPECT_EQ(node->getLandButton()->getNormalImage().getName(), row.closed) << "a closed record keeps it closed";
    node->setData(record(landJson(row.type, 1)));
    EXPECT_EQ(node->getLandButton()->getNormalImage().getName(), row.open);
    EXPECT_EQ(node->getLandButton()->getPressedImage().getName(), row.open);
    node->clear();
    EXPECT_EQ(node->getLandButton()->getNormalImage().getName(), row.closed);
  }
}

TEST_P(LandNodeTest, TapDependsOnSessionAndRecord) {
  struct Row {
    const char* name;
    bool loggedIn;
    int status;  // -1: no record
    std::vector<std::string> trace;
    bool dialog;
  };
  const Row rows[] = {
      {"logged out, no record", false, -1, {"toLogin"}, false},
      {"logged out, closed land", false, 0, {"toLogin"}, false},
      {"logged out, open land", false, 1, {"toLogin"}, false},
      {"no record yet", true, -1, {}, false},
      {"closed land", true, 0, {"hideUI"}, true},
      {"closed land, other status", true, 2, {"hideUI"}, true},
      {"open land", true, 1, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.loggedIn && !UserService::isLogin()) logIn();
    if (!row.loggedIn) UserService::loginOut();
    land->clear();
    if (row.status >= 0) land->setData(record(landJson(1, row.status)));
    trace.clear();
    tapLand();
    EXPECT_EQ(trace, row.trace);
    ASSERT_EQ(openDialog() != nullptr, row.dialog);
    if (row.dialog) {
      EXPECT_EQ(openDialog()->getParent(), scene);
      EXPECT_EQ(openDialog()->getLocalZOrder(), 900);
      EXPECT_EQ(openDialog()->getText3(), "粮食用地") << "the dialog is for grade 1";
      tapClose(openDialog());
    }
  }
  EXPECT_EQ(server.requestCount(), 2u) << "only the login's land list and profile went out";
}

TEST_P(LandNodeTest, SuccessfulReclamationOpensTheLandAndLaysOutItsParcels) {
  logIn();
  land->setData(record(landJson(1, 0)));
  tapLand();
  ASSERT_NE(openDialog(), nullptr);
  server.enqueueJson("{\"code\":0,\"data\":" + landJson(1, 1, kThreeParcels) + "}");
  tapConfirm(openDialog());
  drain();

  EXPECT_EQ(trace, (std::vector<std::string>{"hideUI", "loading:正在请求中", "loaded", "showUI"}));
  EXPECT_EQ(server.requests().back().target, "/dz/bteu/village/acre/villageReclamation?villageAcreGradeEnum=FOODSTUFF_LAND");
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_EQ(dialogsOnScene(), 0u) << "the dialog left the scene";
  EXPECT_TRUE(land->isOpen());
  EXPECT_EQ(landFrame(), "food_land_open.png");
  // One parcel node at every marker of the land on the village map.
  const size_t markers = land->getParcelPositions().size();
  ASSERT_GE(markers, 3u);
  ASSERT_EQ(land->getParcelNodes().size(), markers);
  for (int index = 1; index <= static_cast<int>(markers); ++index) {
    engine::Node* parcel = mapNode->getChildByName("FOODSTUFF_LAND" + std::to_string(index));
    ASSERT_NE(parcel, nullptr) << index;
    EXPECT_EQ(parcel->getLocalZOrder(), 300 + index);
    EXPECT_EQ(parcel->getPosition(), parcelSpot(index));
  }
}

// A player who taps confirm again while the request is out taps the loading dialog, which takes
// the tap: the reclamation is sent once.
TEST_P(LandNodeTest, ConfirmTappedAgainWhileTheRequestIsOutReclaimsOnce) {
  logIn();
  land->setData(record(landJson(1, 0)));
  tapLand();
  ASSERT_NE(openDialog(), nullptr);
  const size_t before = server.requestCount();
  server.enqueueJson("{\"code\":0,\"data\":" + landJson(1, 1, kThreeParcels) + "}");
  tapConfirm(openDialog());
  // At once: replies are handled only when a frame is stepped, so the request is still out.
  tap(lastConfirm);
  drain();
  EXPECT_EQ(server.requestCount(), before + 1);
  EXPECT_EQ(count("loading:正在请求中"), 1);
  EXPECT_TRUE(land->isOpen());
}

TEST_P(LandNodeTest, ReclamationWhoseDataCannotBeReadClosesTheDialogAndKeepsTheOldRecord) {
  logIn();
  LandDataInfo* old = record(landJson(1, 0));
  land->setData(old);
  tapLand();
  server.enqueueJson(R"({"code":0,"message":"ok"})");  // no "data": nothing to read
  tapConfirm(openDialog());
  drain();
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_EQ(count("showUI"), 1);
  EXPECT_EQ(land->getLandData(), old);
  EXPECT_FALSE(land->isOpen());
  EXPECT_EQ(landFrame(), "food_land.png");
}

// A success whose data is no readable record of this land is a parse failure: the old record
// stays (so the next tap opens the dialog of this land again, not a blank one) and the player
// is told that the reply could not be read.
TEST_P(LandNodeTest, ReclamationReplyWithoutAReadableRecordOfThisLandKeepsTheOldOne) {
  const std::string replies[] = {
      R"({"code":0,"data":null})",
      R"({"code":0,"data":5})",
      R"({"code":0,"data":"open"})",
      R"({"code":0,"data":[]})",
      R"({"code":0,"data":{}})",
      "{\"code\":0,\"data\":" + landJson(2, 1, kThreeParcels) + "}",
  };
  logIn();
  LandDataInfo* old = record(landJson(1, 0));
  land->setData(old);
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    trace.clear();
    tapLand();
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_EQ(openDialog()->getText3(), "粮食用地");
    server.enqueueJson(reply);
    tapConfirm(openDialog());
    drain();
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(land->getLandData(), old);
    EXPECT_FALSE(land->isOpen());
    EXPECT_EQ(trace, (std::vector<std::string>{"hideUI", "loading:正在请求中", "loaded", "showUI",
                                               std::string("toast:") + BaseApi::kUnreadableMessage + ":2.0"}));
  }
  // A number out of range is refused with the whole reply: a failure, so the dialog stays.
  trace.clear();
  tapLand();
  ASSERT_NE(openDialog(), nullptr);
  server.enqueueJson(R"({"code":0,"data":{"grade":1,"status":1,"needVillagePointsNutrient":1e999}})");
  tapConfirm(openDialog());
  drain();
  EXPECT_NE(openDialog(), nullptr);
  EXPECT_EQ(land->getLandData(), old);
  EXPECT_EQ(trace, (std::vector<std::string>{"hideUI", "loading:正在请求中", "loaded",
                                             std::string("toast:") + BaseApi::kUnreadableMessage + ":2.0"}));
}

TEST_P(LandNodeTest, FailedReclamationToastsTheMessageAndKeepsTheDialogOpen) {
  logIn();
  land->setData(record(landJson(1, 0)));
  tapLand();
  server.enqueueJson(R"({"code":4003,"message":"积分不足，无法开垦"})");
  tapConfirm(openDialog());
  drain();
  EXPECT_EQ(trace, (std::vector<std::string>{"hideUI", "loading:正在请求中", "loaded", "toast:积分不足，无法开垦:2.0"}));
  EXPECT_NE(openDialog(), nullptr);
  EXPECT_FALSE(land->isOpen());
}

TEST_P(LandNodeTest, SameRecordAgainChangesNothingAndAnotherReplacesTheParcels) {
  LandDataInfo* first = record(landJson(1, 1, kThreeParcels));
  land->setData(first);
  std::vector<LandParcelNode*> before = land->getParcelNodes();
  const size_t markers = land->getParcelPositions().size();
  ASSERT_EQ(before.size(), markers);
  land->setData(first);
  EXPECT_EQ(land->getParcelNodes(), before);

  // A different record: the parcels that borrowed the old one go, new ones follow the new one.
  land->setData(record(landJson(1, 1, {{1, 1, 6, "NO-9"}})));
  std::vector<LandParcelNode*> after = land->getParcelNodes();
  ASSERT_EQ(after.size(), markers);
  size_t parcelsOnMap = 0;
  for (engine::Node* child : mapNode->getChildren()) parcelsOnMap += dynamic_cast<LandParcelNode*>(child) ? 1 : 0;
  EXPECT_EQ(parcelsOnMap, markers);
  auto* slot1 = static_cast<LandParcelNode*>(mapNode->getChildByName("FOODSTUFF_LAND1"));
  ASSERT_NE(slot1, nullptr);
  ASSERT_NE(slot1->getParcelData(), nullptr);
  EXPECT_EQ(slot1->getParcelData()->orderNo, "NO-9");
  EXPECT_TRUE(slot1->isExistCrop());
}

TEST_P(LandNodeTest, ClearRemovesParcelsCropsAndHintsAndShowsTheClosedPicture) {
  land->setData(record(landJson(1, 1, kThreeParcels)));
  auto farmNodes = [this] {
    int n = 0;
    for (engine::Node* child : mapNode->getChildren()) {
      const int z = child->getLocalZOrder();
      n += (z >= 300 && z < 400) || z == 600 || z == 700 ? 1 : 0;
    }
    return n;
  };
  const int parcels = static_cast<int>(land->getParcelPositions().size());
  EXPECT_EQ(farmNodes(), parcels + 1 + 1) << "a parcel at every marker, one crop, one hint";
  land->clear();
  EXPECT_EQ(farmNodes(), 0);
  EXPECT_TRUE(land->getParcelNodes().empty());
  EXPECT_EQ(land->getLandData(), nullptr);
  EXPECT_EQ(landFrame(), "food_land.png");
  EXPECT_EQ(static_cast<int>(land->getParcelPositions().size()), parcels);
}

TEST_P(LandNodeTest, DragOnLandPansMapAndNeverClicks) {
  logIn();
  land->setData(record(landJson(1, 0)));
  // From the first screen's place, which lies at the map's upper drag limit.
  const Vec2 deltas[] = {{-40, 0}, {40, 0}, {0, -40}, {0, 40}};
  for (const Vec2& delta : deltas) {
    const Vec2 before = mapNode->getPosition();
    drag(centreOf(land->getLandButton()), delta);
    // Frame pixels back to design units: exact but for float rounding at 2.087.
    EXPECT_NEAR(mapNode->getPositionX(), before.x + delta.x, 0.01f);
    EXPECT_NEAR(mapNode->getPositionY(), before.y + delta.y, 0.01f);
  }
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_TRUE(trace.empty());
  tapLand();
  EXPECT_NE(openDialog(), nullptr) << "a tap after the drags still clicks";
}

TEST_P(LandNodeTest, ReplyThatEndsTheSessionClosesTheDialogAndToastsOnce) {
  clearLandsAtLogout();
  logIn();
  land->setData(record(landJson(1, 0)));
  tapLand();
  server.enqueueJson(R"({"code":1002,"message":"expired"})");
  tapConfirm(openDialog());
  drain();
  EXPECT_FALSE(UserService::isLogin());
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_EQ(trace, (std::vector<std::string>{"hideUI", "loading:正在请求中", "showUI", "loaded", "toast:登录已失效:2.0"}));
}

TEST_P(LandNodeTest, LandDestroyedWithARequestInFlightIsNotTouched) {
  logIn();
  land->setData(record(landJson(1, 0)));
  tapLand();
  server.enqueueJson("{\"code\":0,\"data\":" + landJson(1, 1, kThreeParcels) + "}");
  tapConfirm(openDialog());
  // The whole village goes (a scene change) while the reply is on its way.
  engine::Stage::getInstance()->replaceScene(engine::Scene::create());
  land = nullptr;
  village = nullptr;
  scene = nullptr;
  map = nullptr;
  mapNode = nullptr;
  drain();
  // The reply still hides the indicator (and, under the sanitizer, touches no node that went).
  EXPECT_EQ(count("loaded"), 1);
  EXPECT_EQ(count("loading:正在请求中"), 1);
}

INSTANTIATE_TEST_SUITE_P(Phones, LandNodeTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
                         testing_support::frameName);

}  // namespace
}  // namespace farm_test
