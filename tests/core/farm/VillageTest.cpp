// The farm on the launched village, at both phone sizes: the main scene loads the land list
// after login, the village map hands each record to its land, parcels stand on the map's parcel
// markers and every one of the food land's parcels on the first screen takes its tap (nothing
// laid over the village swallows it), a drag on a parcel pans the village, and a reply that
// ends the session while the cultivation dialog is open clears the village, closes the dialog
// and shows the host interface again.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/farm/BaseLandNode.h"
#include "core/farm/LandParcelNode.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/map/MainScene.h"
#include "core/map/MainWordMap.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Stage.h"
#include "engine/gfx/TMXTiledMap.h"
#include "tests/core/farm/LaunchedFarmFixture.h"

namespace farm_test {
namespace {

using engine::Vec2;

class VillageTest : public LaunchedFarmFixture {};

// Every marker of the food land with a parcel in status 3 (ready to plant).
std::string foodLandReadyEverywhere(const MainWordMap* map) {
  std::vector<Parcel> parcels;
  for (const auto& [index, position] : map->getLandMapInfos().at(1).parcelPositions)
    parcels.push_back({index, 1, 3, "NO-" + std::to_string(index)});
  std::sort(parcels.begin(), parcels.end(), [](const Parcel& a, const Parcel& b) { return a.sort < b.sort; });
  return landJson(1, 1, parcels);
}

TEST_P(VillageTest, ParcelsStandOnTheMapsMarkersAndDragsPanTheVillage) {
  logInWithLands(100, landJson(1, 1, {{1, 1, 3, "NO-1"}, {2, 1, 0, "NO-2"}, {3, 1, 4, "NO-3"}}) + "," + landJson(2, 0));
  BaseLandNode* food = landOf(1);
  ASSERT_NE(food, nullptr);
  EXPECT_TRUE(food->isOpen());
  EXPECT_FALSE(landOf(2)->isOpen());
  const auto& markers = map->getLandMapInfos().at(1).parcelPositions;
  ASSERT_FALSE(markers.empty());
  EXPECT_EQ(food->getParcelNodes().size(), markers.size());
  for (const auto& [index, position] : markers) {
    auto* node = dynamic_cast<LandParcelNode*>(mapNode->getChildByName("FOODSTUFF_LAND" + std::to_string(index)));
    ASSERT_NE(node, nullptr) << index;
    EXPECT_EQ(node->getPosition(), position);
    EXPECT_EQ(node->getLocalZOrder(), 300 + index);
  }

  // A drag that starts on parcel 2 pans the village by as much, toward whichever side the map
  // still has room to go, and opens nothing.
  LandParcelNode* second = parcelOf(1, 2);
  ASSERT_NE(second, nullptr);
  const Vec2 ground = groundOf(second);
  ASSERT_TRUE(visibleRect().containsPoint(ground)) << "parcel 2 is on the first screen";
  const engine::Size mapSize = mapNode->getContentSize();
  const Vec2 before = mapNode->getPosition();
  const engine::Rect shown = visibleRect();
  const Vec2 delta(before.x - 25 >= shown.getMaxX() - mapSize.width ? -25.f : 25.f,
                   before.y - 25 >= shown.getMaxY() - mapSize.height ? -25.f : 25.f);
  touchBegin(ground);
  for (int i = 1; i <= 4; ++i) touchMove(Vec2(ground.x + delta.x * i / 4, ground.y + delta.y * i / 4));
  touchEnd(ground + delta);
  // Frame pixels back to design units: exact but for float rounding at 2.087.
  EXPECT_NEAR(mapNode->getPositionX(), before.x + delta.x, 0.01f);
  EXPECT_NEAR(mapNode->getPositionY(), before.y + delta.y, 0.01f);
  EXPECT_EQ(second->getOpenDialog(), nullptr);
  EXPECT_TRUE(trace.empty());
}

// What a player sees first: each parcel of the opened food land, tapped on its ground, opens
// its cultivation dialog; the dialog's close button gives the village back.
TEST_P(VillageTest, EveryFoodParcelOnTheFirstScreenTakesItsTap) {
  logInWithLands(100, foodLandReadyEverywhere(map));
  ASSERT_TRUE(landOf(1)->isOpen());
  const auto& markers = map->getLandMapInfos().at(1).parcelPositions;
  for (const auto& entry : markers) {
    const int index = entry.first;
    SCOPED_TRACE("parcel " + std::to_string(index) + " at " + frameTag());
    LandParcelNode* node = parcelOf(1, index);
    ASSERT_NE(node, nullptr);
    const Vec2 ground = groundOf(node);
    EXPECT_TRUE(visibleRect().containsPoint(ground)) << "on the first screen";
    tap(ground);
    ASSERT_NE(node->getOpenDialog(), nullptr) << "the tap reached the parcel";
    tapClose(node->getOpenDialog());
    EXPECT_EQ(node->getOpenDialog(), nullptr);
    EXPECT_EQ(dialogsOnScene(), 0u);
  }
  EXPECT_EQ(count("hideUI"), static_cast<int>(markers.size()));
  EXPECT_EQ(count("showUI"), static_cast<int>(markers.size()));
}

TEST_P(VillageTest, SessionEndingDuringCultivationClearsTheVillageAndClosesTheDialog) {
  logInWithLands(100, landJson(1, 1, {{2, 1, 3, "NO-2"}}));
  LandParcelNode* node = parcelOf(1, 2);
  ASSERT_NE(node, nullptr);
  tap(groundOf(node));
  ParcelCultivateDialog* dialog = node->getOpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->getParent(), village);

  server.enqueueJson(R"({"code":1002,"message":"expired"})");
  tapConfirm(dialog);
  drain();
  EXPECT_FALSE(UserService::isLogin());
  EXPECT_EQ(mapNode->getChildByName("FOODSTUFF_LAND2"), nullptr);
  EXPECT_FALSE(landOf(1)->isOpen());
  EXPECT_EQ(count("showUI"), 1);
  EXPECT_EQ(trace.back(), "toast:登录已失效:2.0");
  EXPECT_EQ(dialogsOnScene(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Phones, VillageTest, ::testing::ValuesIn(testing_support::kPhoneFrames),
                         testing_support::frameName);

}  // namespace
}  // namespace farm_test
