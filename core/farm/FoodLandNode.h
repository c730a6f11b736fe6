// FoodLandNode: the food land of the village (land type FOODSTUFF_LAND); pictures
// "food_land.png" while closed and "food_land_open.png" once open.
#pragma once

#include "core/farm/BaseLandNode.h"

class FoodLandNode : public BaseLandNode {
 public:
  // An autoreleased land node on `tiledMap` (borrowed), or null when initialisation fails.
  static FoodLandNode* create(engine::Node* tiledMap);
  const char* typeName() const override { return "FoodLandNode"; }

  std::string getLandSpriteFrame() const override;

 protected:
  friend class BaseLandNode;
  explicit FoodLandNode(engine::Node* tiledMap) : BaseLandNode(tiledMap, LandDataInfo::FOODSTUFF_LAND) {}
};
