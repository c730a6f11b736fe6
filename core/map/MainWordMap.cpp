// The village map: land and parcel markers, the fertilization square and the land nodes.
#include "core/map/MainWordMap.h"

#include <memory>
#include <new>

#include "core/farm/AquacultureLandNode.h"
#include "core/farm/BaseLandNode.h"
#include "core/farm/BreedLandNode.h"
#include "core/farm/EconomyLandNode.h"
#include "core/farm/FoodLandNode.h"
#include "core/records/LandDataInfo.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "core/widgets/BaseButtonNode.h"
#include "engine/gfx/TMXTiledMap.h"

namespace {
// These numbers are matched against the type stored in the map's objects, so they must change
// together with the map data. Type 2 is handled by BaseTiledMap::addNode.
enum ObjectType { kLandMarker = 3, kParcelMarker = 4, kFertilizationSquare = 5 };
}  // namespace

MainWordMap* MainWordMap::create(const std::string& tmx, const std::string& resourcePath) {
  auto* map = new (std::nothrow) MainWordMap();
  if (!map) return nullptr;
  // Loading calls addNode and onMapBuildComplete, which must reach this class's overrides, so it
  // runs after construction and not from the constructor.
  if (!map->initWithTmxFile(tmx, resourcePath)) {
    delete map;
    return nullptr;
  }
  map->autorelease();
  return map;
}

// Finds or creates the entry of a land type, so land and parcel markers may come in any order. A
// parcel marker seen first creates the entry with position (0, 0), and the land marker fills it in
// later.
MainWordMap::LandMapInfo& MainWordMap::landMapInfo(int32_t landType) {
  auto it = landMapInfos.find(landType);
  if (it == landMapInfos.end()) {
    LandMapInfo info;
    info.landType = landType;
    it = landMapInfos.emplace(landType, std::move(info)).first;
  }
  return it->second;
}

bool MainWordMap::addNode(TiledMapObject& object) {
  // The base gets each object first, and a decoration it placed needs nothing more. A type 2
  // object whose frame is missing comes back false and ends in the default case.
  if (BaseTiledMap::addNode(object)) return false;
  switch (object.type) {
    case kLandMarker:
      // A marker without a land type is ignored. If two markers name the same land, the later one
      // sets the position.
      if (object.landType != 0) landMapInfo(object.landType).position = object.getPosition();
      return false;
    case kParcelMarker:
      if (object.landType != 0) {
        // A repeated slot index overwrites the earlier centre.
        landMapInfo(object.landType).parcelPositions[object.index] = object.getPosition();
      }
      return false;
    case kFertilizationSquare: {
      BaseButtonNode* button = BaseButtonNode::create(
          kSquareFrame, kSquareFrame, "", engine::ui::Widget::TextureResType::PLIST);
      if (!button) return false;
      button->setPosition(engine::Vec2(object.x, object.y));
      button->setPropagateTouchEvents(true);
      button->addClickEventListener([this](engine::Ref* sender) { onGCClick(sender); });
      tiledMap->addChild(button, kSquareZOrder);
      return true;
    }
    default:
      return false;
  }
}

// Creates the land nodes only now because their parcel slots may be spread over several object
// groups, and all markers have been collected by this point. A land type outside the four cases
// gets no node, so setData later destroys its records.
void MainWordMap::onMapBuildComplete() {
  for (auto& entry : landMapInfos) {
    const LandMapInfo& info = entry.second;
    BaseLandNode* node = nullptr;
    switch (info.landType) {
      case LandDataInfo::FOODSTUFF_LAND: node = FoodLandNode::create(tiledMap); break;
      case LandDataInfo::ECONOMY_LAND: node = EconomyLandNode::create(tiledMap); break;
      case LandDataInfo::AQUACULTURE_LAND: node = AquacultureLandNode::create(tiledMap); break;
      case LandDataInfo::BREED_LAND: node = BreedLandNode::create(tiledMap); break;
      default: break;
    }
    if (!node) continue;
    node->setName(LandDataInfo::getLandTypeName(static_cast<LandDataInfo::LandType>(info.landType)));
    node->setParcelPositions(info.parcelPositions);
    tiledMap->addChild(node, kLandZOrder);
    node->setPosition(info.position);
    // A plain pointer, valid because the map node holds the land node as its child. Removing a
    // land node from the map must also remove it from this table.
    landNodes[info.landType] = node;
  }
}

BaseLandNode* MainWordMap::getLandNode(int32_t landType) const {
  auto it = landNodes.find(landType);
  return it == landNodes.end() ? nullptr : it->second;
}

BaseButtonNode* MainWordMap::getFertilizationSquare() const {
  if (!tiledMap) return nullptr;
  for (engine::Node* child : tiledMap->getChildren()) {
    // The square is not kept in a field but recognised by z-order and class together. Another
    // BaseButtonNode added to the map node at kSquareZOrder could be returned in its place.
    if (child->getLocalZOrder() != kSquareZOrder) continue;
    if (auto* button = dynamic_cast<BaseButtonNode*>(child)) return button;
  }
  return nullptr;
}

// Only lands named by a record are touched; a land absent from the list keeps its present state
// until clearData. Null entries are skipped, and two records of one grade both go to the same
// node, in list order.
void MainWordMap::setData(std::vector<LandDataInfo*> landDatas) {
  for (LandDataInfo* record : landDatas) {
    if (!record) continue;
    BaseLandNode* node = getLandNode(record->grade);
    if (!node) {
      delete record;
      continue;
    }
    node->setData(record);
  }
}

void MainWordMap::clearData() {
  // The nodes themselves stay in place, so the next login's records find them again.
  for (auto& entry : landNodes) entry.second->clear();
}

void MainWordMap::onGCClick(engine::Ref* /*sender*/) {
  if (!UserService::isLogin()) {
    // The click ends here: after logging in, the player has to press the square again.
    GameControllerService::getInstance()->toLogin();
    return;
  }
  if (UserInfo* profile = UserService::getUserInfo()) {
    GameControllerService::getInstance()->toFertilization(profile->villageFertilizer);
  }
}
