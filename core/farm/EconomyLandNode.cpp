/*
 * Relies on createLand, whose init() already asks for the picture chosen here.
 */
#include "core/farm/EconomyLandNode.h"

EconomyLandNode* EconomyLandNode::create(engine::Node* tiledMap) { return createLand<EconomyLandNode>(tiledMap); }

std::string EconomyLandNode::getLandSpriteFrame() const { return isOpen() ? "economy_land_open.png" : "economy_land.png"; }
