// The village map's object contract on a small inline map: land and parcel markers by land type,
// the fertilization square at its object's corner, the land nodes built from them, and land
// records handed to the node of their grade.
#include <string>
#include <vector>

#include "core/farm/BaseLandNode.h"
#include "core/map/MainWordMap.h"
#include "core/records/LandDataInfo.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/base/Scene.h"
#include "engine/gfx/TMXTiledMap.h"
#include "tests/core/map/MapTestKit.h"

namespace village_test {
namespace {

using engine::Vec2;

// One TMX object of `type` on the 640 × 960 test map. `top` is measured downward from the map's
// top as in the file; the loader reports y = 960 - top - height.
std::string object(int type, float x, float top, float w, float h, int landType = 0,
                   int index = 0, const char* name = "") {
  return "<object name=\"" + std::string(name) + "\" type=\"" + std::to_string(type) +
         "\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
         std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"><properties>" +
         "<property name=\"landType\" type=\"int\" value=\"" + std::to_string(landType) + "\"/>" +
         "<property name=\"index\" type=\"int\" value=\"" + std::to_string(index) + "\"/>" +
         "</properties></object>";
}

class WordMapTest : public StageTest {
 protected:
  MainWordMap* build(const std::string& objects) {
    MainWordMap* map = MainWordMap::create(mapXml(objects), assetsDir());
    if (!map) return nullptr;
    scene = engine::Scene::create();
    scene->addChild(map);
    engine::Stage::getInstance()->runWithScene(scene);
    return map;
  }
  engine::Scene* scene = nullptr;
};

TEST_F(WordMapTest, MarkersBuildOneLandNodePerTypeFound) {
  MainWordMap* map = build(
      // Food land: its marker's centre is (32 + 0, 960 - 100 - 64 + 32) = (32, 828).
      object(3, 0, 100, 64, 64, 1) + object(4, 10, 200, 20, 20, 1, 1) +
      object(4, 50, 200, 20, 20, 1, 1) +  // same slot: this centre (60, 750) wins
      object(4, 90, 200, 20, 20, 1, 2) +
      // Breeding land with parcels and no land marker: its node stands at (0, 0).
      object(4, 300, 400, 40, 40, 4, 3) +
      // Markers without a land type, a land type without a node and an unknown type.
      object(3, 500, 500, 10, 10, 0) + object(4, 500, 500, 10, 10, 0, 1) +
      object(3, 400, 600, 10, 10, 7) + object(9, 0, 0, 10, 10, 1));
  ASSERT_NE(map, nullptr);

  const auto& infos = map->getLandMapInfos();
  EXPECT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos.count(0), 0u);
  ASSERT_EQ(infos.count(7), 1u);
  EXPECT_EQ(map->getLandNode(7), nullptr);
  EXPECT_EQ(map->getLandNode(2), nullptr);

  const struct {
    int type;
    const char* name;
    Vec2 position;
    std::vector<std::pair<int, Vec2>> parcels;
  } lands[] = {
      {1, "FOODSTUFF_LAND", {32, 828}, {{1, {60, 750}}, {2, {100, 750}}}},
      {4, "BREED_LAND", {0, 0}, {{3, {320, 540}}}},
  };
  for (const auto& land : lands) {
    SCOPED_TRACE(land.name);
    BaseLandNode* node = map->getLandNode(land.type);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getName(), land.name);
    EXPECT_EQ(node->getParent(), map->getTiledMap());
    EXPECT_EQ(node->getLocalZOrder(), MainWordMap::kLandZOrder);
    EXPECT_FLOAT_EQ(node->getPositionX(), land.position.x);
    EXPECT_FLOAT_EQ(node->getPositionY(), land.position.y);
    ASSERT_EQ(node->getParcelPositions().size(), land.parcels.size());
    for (const auto& parcel : land.parcels) {
      ASSERT_EQ(node->getParcelPositions().count(parcel.first), 1u) << parcel.first;
      const Vec2 at = node->getParcelPositions().at(parcel.first);
      EXPECT_FLOAT_EQ(at.x, parcel.second.x) << parcel.first;
      EXPECT_FLOAT_EQ(at.y, parcel.second.y) << parcel.first;
    }
  }
  EXPECT_EQ(map->getFertilizationSquare(), nullptr);
}

TEST_F(WordMapTest, FertilizationSquareStandsOnItsObjectsCorner) {
  // Loader corner (100, 200), size 80 × 60: the button goes to (100, 200), not (140, 230).
  MainWordMap* map = build(object(5, 100, 960 - 200 - 60, 80, 60, 0, 0, "square"));
  ASSERT_NE(map, nullptr);
  BaseButtonNode* square = map->getFertilizationSquare();
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->getParent(), map->getTiledMap());
  EXPECT_FLOAT_EQ(square->getPositionX(), 100.f);
  EXPECT_FLOAT_EQ(square->getPositionY(), 200.f);
  EXPECT_EQ(square->getLocalZOrder(), 200);
  EXPECT_TRUE(square->isPropagateTouchEvents());
  EXPECT_TRUE(map->getLandMapInfos().empty());
}

TEST_F(WordMapTest, RecordsReachTheLandOfTheirGradeOnly) {
  MainWordMap* map = build(object(3, 0, 100, 64, 64, 1) + object(3, 200, 100, 64, 64, 2) +
                           object(3, 400, 100, 64, 64, 3));
  ASSERT_NE(map, nullptr);
  std::vector<LandDataInfo*> records;
  for (int grade : {1, 3, 9}) {
    auto* record = new LandDataInfo();
    ASSERT_EQ(record->parseJson("{\"grade\":" + std::to_string(grade) + ",\"status\":0}"), 0);
    records.push_back(record);
  }
  map->setData(records);  // the grade 9 record has no land and is destroyed
  EXPECT_EQ(map->getLandNode(1)->getLandData(), records[0]);
  EXPECT_EQ(map->getLandNode(2)->getLandData(), nullptr);
  EXPECT_EQ(map->getLandNode(3)->getLandData(), records[1]);

  map->clearData();
  for (int type : {1, 2, 3}) EXPECT_EQ(map->getLandNode(type)->getLandData(), nullptr) << type;
}

}  // namespace
}  // namespace village_test
