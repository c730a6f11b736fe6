// The farm on the real village: the main scene loads the land list after login, the village map
// hands each record to its land, parcels stand on the map's parcel markers, a drag on a parcel
// pans the village, and a reply that ends the session while the cultivation dialog is open
// clears the village, closes the dialog and shows the host interface again.
#include <gtest/gtest.h>

#include "core/farm/BaseLandNode.h"
#include "core/farm/LandParcelNode.h"
#include "core/farm/ParcelCultivateDialog.h"
#include "core/map/MainScene.h"
#include "core/map/MainWordMap.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Stage.h"
#include "engine/gfx/TMXTiledMap.h"
#include "engine/platform/audio/AudioEngine.h"
#include "tests/core/farm/FarmFixture.h"

namespace farm_test {
namespace {

using engine::Vec2;

class VillageTest : public FarmFixture {
 protected:
  void SetUp() override {
    FarmFixture::SetUp();
    engine::AudioEngine::useSilentBackend();
  }

  // Logs in through a stored session: the main scene asks for the land list (answered with
  // `lands`), then the profile.
  void startVillage(const std::string& lands) {
    storeSetting(UserService::kTokenKey, "farm-token");
    server.enqueueJson("{\"code\":0,\"data\":[" + lands + "]}");
    server.enqueueJson(R"({"code":0,"data":{"phone":"13800000000","villagePoint":100}})");
    village = MainScene::create("scene/vk-main.tmx", "");
    ASSERT_NE(village, nullptr);
    engine::Stage::getInstance()->replaceScene(village);
    drain();
    scene = village;
    mapNode = village->getWordMap()->getTiledMap();
    trace.clear();
  }

  MainScene* village = nullptr;
};

TEST_F(VillageTest, ParcelsStandOnTheMapsMarkersAndDragsPanTheVillage) {
  startVillage(landJson(1, 1, {{1, 1, 3, "NO-1"}, {2, 1, 0, "NO-2"}, {3, 1, 4, "NO-3"}}) + "," + landJson(2, 0));
  MainWordMap* map = village->getWordMap();
  BaseLandNode* food = map->getLandNode(1);
  ASSERT_NE(food, nullptr);
  EXPECT_TRUE(food->isOpen());
  EXPECT_FALSE(map->getLandNode(2)->isOpen());
  const auto& markers = map->getLandMapInfos().at(1).parcelPositions;
  ASSERT_FALSE(markers.empty());
  EXPECT_EQ(food->getParcelNodes().size(), markers.size());
  for (const auto& [index, position] : markers) {
    auto* parcel = dynamic_cast<LandParcelNode*>(mapNode->getChildByName("FOODSTUFF_LAND" + std::to_string(index)));
    ASSERT_NE(parcel, nullptr) << index;
    EXPECT_EQ(parcel->getPosition(), position);
    EXPECT_EQ(parcel->getLocalZOrder(), 300 + index);
  }

  // Bring parcel 2 to the middle of the window (inside the map's drag limits).
  auto* parcel = static_cast<LandParcelNode*>(mapNode->getChildByName("FOODSTUFF_LAND2"));
  ASSERT_NE(parcel, nullptr);
  const engine::Size mapSize = mapNode->getContentSize();
  const Vec2 spot = parcel->getPosition();
  mapNode->setPosition(std::min(0.f, std::max(kWidth - mapSize.width, kWidth / 2 - spot.x)),
                       std::min(0.f, std::max(kHeight - mapSize.height, kHeight / 2 - spot.y)));
  const Vec2 ground = centreOf(parcel->getParcelButton());
  ASSERT_GT(ground.x, 60);
  ASSERT_LT(ground.x, kWidth - 60);

  const Vec2 before = mapNode->getPosition();
  // Toward whichever side the map still has room to go.
  const Vec2 delta(before.x - 25 >= kWidth - mapSize.width ? -25.f : 25.f,
                   before.y - 25 >= kHeight - mapSize.height ? -25.f : 25.f);
  drag(ground, delta);
  EXPECT_EQ(mapNode->getPosition(), Vec2(before.x + delta.x, before.y + delta.y));
  EXPECT_EQ(parcel->getOpenDialog(), nullptr);
  EXPECT_TRUE(trace.empty());
}

TEST_F(VillageTest, SessionEndingDuringCultivationClearsTheVillageAndClosesTheDialog) {
  startVillage(landJson(1, 1, {{2, 1, 3, "NO-2"}}));
  auto* parcel = static_cast<LandParcelNode*>(mapNode->getChildByName("FOODSTUFF_LAND2"));
  ASSERT_NE(parcel, nullptr);
  tap(centreOf(parcel->getParcelButton()));
  ParcelCultivateDialog* dialog = parcel->getOpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->getParent(), village);

  server.enqueueJson(R"({"code":1002,"message":"expired"})");
  tapConfirm(dialog);
  drain();
  EXPECT_FALSE(UserService::isLogin());
  EXPECT_EQ(mapNode->getChildByName("FOODSTUFF_LAND2"), nullptr);
  EXPECT_FALSE(village->getWordMap()->getLandNode(1)->isOpen());
  EXPECT_EQ(count("showUI"), 1);
  EXPECT_EQ(trace.back(), "toast:登录已失效:2.0");
  for (engine::Node* child : village->getChildren()) EXPECT_EQ(dynamic_cast<ParcelCultivateDialog*>(child), nullptr);
}

}  // namespace
}  // namespace farm_test
