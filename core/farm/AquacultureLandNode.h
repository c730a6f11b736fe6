// AquacultureLandNode: the aquaculture land of the village (land type AQUACULTURE_LAND); pictures
// "aquatic_land.png" while closed and "aquatic_land_open.png" once open.
#pragma once

#include "core/farm/BaseLandNode.h"

class AquacultureLandNode : public BaseLandNode {
 public:
  // An autoreleased land node on `tiledMap` (borrowed), or null when initialisation fails.
  static AquacultureLandNode* create(engine::Node* tiledMap);
  const char* typeName() const override { return "AquacultureLandNode"; }

  std::string getLandSpriteFrame() const override;

 protected:
  friend class BaseLandNode;
  explicit AquacultureLandNode(engine::Node* tiledMap) : BaseLandNode(tiledMap, LandDataInfo::AQUACULTURE_LAND) {}
};
