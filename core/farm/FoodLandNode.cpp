/*
 * Chooses the picture on each call, so it follows the record's current status.
 */
#include "core/farm/FoodLandNode.h"

FoodLandNode* FoodLandNode::create(engine::Node* tiledMap) { return createLand<FoodLandNode>(tiledMap); }

std::string FoodLandNode::getLandSpriteFrame() const { return isOpen() ? "food_land_open.png" : "food_land.png"; }
