/*
 * Makes a land node for aquaculture, whose sprite frame depends on whether the land is open.
 */
#include "core/farm/AquacultureLandNode.h"

AquacultureLandNode* AquacultureLandNode::create(engine::Node* tiledMap) { return createLand<AquacultureLandNode>(tiledMap); }

std::string AquacultureLandNode::getLandSpriteFrame() const { return isOpen() ? "aquatic_land_open.png" : "aquatic_land.png"; }
