// BreedLandNode: the breed land of the village (land type BREED_LAND); pictures
// "pasture_land.png" while closed and "pasture_land_open.png" once open.
#pragma once

#include "core/farm/BaseLandNode.h"

class BreedLandNode : public BaseLandNode {
 public:
  // An autoreleased land node on `tiledMap` (borrowed), or null when initialisation fails.
  static BreedLandNode* create(engine::Node* tiledMap);
  const char* typeName() const override { return "BreedLandNode"; }

  std::string getLandSpriteFrame() const override;

 protected:
  friend class BaseLandNode;
  explicit BreedLandNode(engine::Node* tiledMap) : BaseLandNode(tiledMap, LandDataInfo::BREED_LAND) {}
};
