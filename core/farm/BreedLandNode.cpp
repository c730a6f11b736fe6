/*
 * Picks the picture through isOpen(), so a land without a record looks closed.
 */
#include "core/farm/BreedLandNode.h"

BreedLandNode* BreedLandNode::create(engine::Node* tiledMap) { return createLand<BreedLandNode>(tiledMap); }

std::string BreedLandNode::getLandSpriteFrame() const { return isOpen() ? "pasture_land_open.png" : "pasture_land.png"; }
