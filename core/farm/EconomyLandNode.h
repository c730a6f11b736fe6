// EconomyLandNode: the economy land of the village (land type ECONOMY_LAND); pictures
// "economy_land.png" while closed and "economy_land_open.png" once open.
#pragma once

#include "core/farm/BaseLandNode.h"

class EconomyLandNode : public BaseLandNode {
 public:
  // An autoreleased land node on `tiledMap` (borrowed), or null when initialisation fails.
  static EconomyLandNode* create(engine::Node* tiledMap);
  const char* typeName() const override { return "EconomyLandNode"; }

  std::string getLandSpriteFrame() const override;

 protected:
  friend class BaseLandNode;
  explicit EconomyLandNode(engine::Node* tiledMap) : BaseLandNode(tiledMap, LandDataInfo::ECONOMY_LAND) {}
};
