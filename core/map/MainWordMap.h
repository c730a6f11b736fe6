// MainWordMap: the village — the tiled map with the game's meaning given to its objects.
//
// Object contract (the object's "type"):
//   2  decoration sprite (placed by BaseTiledMap)
//   3  land marker: the centre of the land of "landType" (1-4)
//   4  parcel marker: the centre of slot "index" of the land of "landType"
//   5  the fertilization square, a button placed at the object's (x, y) — its lower-left
//      corner, not its centre — at z-order 200
// After the build, one land node per land type found (1 food, 2 economy, 3 aquaculture,
// 4 breeding) is added to the map node at z-order 10, named after its type
// ("FOODSTUFF_LAND", ...), at its marker's centre ((0, 0) without one), with its parcel slots.
//
// setData hands each land record to the node of its `grade` (records without a node are
// destroyed); clearData returns every land to closed. Main thread only.
// Ownership: create() returns an autoreleased map, or null when the map does not build.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/map/BaseTiledMap.h"

class BaseLandNode;
class BaseButtonNode;
class LandDataInfo;

class MainWordMap : public BaseTiledMap {
 public:
  // What the map file says about one land type.
  struct LandMapInfo {
    int32_t landType = 0;
    engine::Vec2 position;  // the land marker's centre; (0, 0) until one is seen
    std::unordered_map<int32_t, engine::Vec2> parcelPositions;  // slot index → centre
  };

  static constexpr int kLandZOrder = 10;
  static constexpr int kSquareZOrder = 200;
  static constexpr const char* kSquareFrame = "施肥广场.png";

  static MainWordMap* create(const std::string& tmx, const std::string& resourcePath);
  const char* typeName() const override { return "MainWordMap"; }

  bool addNode(TiledMapObject& object) override;
  void onMapBuildComplete() override;

  // Takes ownership of every record.
  void setData(std::vector<LandDataInfo*> landDatas);
  void clearData();
  // The fertilization square's click: login first, then the host's fertilization dialog with
  // the profile's fertilizer (nothing while the profile has not loaded).
  void onGCClick(engine::Ref* sender);

  // The land node of `landType`, or null.
  BaseLandNode* getLandNode(int32_t landType) const;
  const std::unordered_map<int32_t, LandMapInfo>& getLandMapInfos() const { return landMapInfos; }
  // The fertilization square: the button on the map node at its z-order; null when the map has
  // none.
  BaseButtonNode* getFertilizationSquare() const;

 private:
  MainWordMap() = default;
  LandMapInfo& landMapInfo(int32_t landType);

  std::unordered_map<int32_t, LandMapInfo> landMapInfos;
  std::unordered_map<int32_t, BaseLandNode*> landNodes;  // children of the map node
};
