// CropNode: what stands on a cultivated parcel — the picture of the crop kind (rice, flowers,
// fish, cattle) as a tappable button, and above it a ripe marker when the crop can be
// harvested. Tapping a ripe crop harvests it through the backend; tapping a growing one hands
// the parcel to the host's point-exchange dialog.
//
// The parcel node creates, places and removes crop nodes; a crop node creates nothing outside
// itself. Its picture is fixed at creation and it does not watch the parcel record.
//
// The records are borrowed from the land node. A parcel node that takes a crop off the map
// calls detach() first, so a crop that outlives its removal (or a harvest reply that arrives
// after it) never reads a record that is gone: such a reply only hides the loading indicator
// and shows its toast. Main thread only.
#pragma once

#include <string>

#include "engine/base/Node.h"

class BaseButtonNode;
class LandDataInfo;
class ParcelDataInfo;

namespace engine {
class Sprite;
}

class CropNode : public engine::Node {
 public:
  // Parcel statuses that carry a crop: 4 and 5 growing, 6 ripe.
  static bool hasCrop(const ParcelDataInfo* parcelData);

  // An autoreleased crop for a parcel in status 4, 5 or 6; null for any other status (checked
  // before anything is allocated), without a parcel record, or when initialisation fails.
  static CropNode* create(LandDataInfo* landData, ParcelDataInfo* parcelData);
  ~CropNode() override;
  const char* typeName() const override { return "CropNode"; }

  bool init() override;

  // The crop frame and the ripe-marker frame of cropType; "" outside 1 to 4.
  std::string getCropSpriteFrame() const;
  std::string getCropHarvestHudSpriteFrame() const;
  // Adds the ripe marker, one crop height above the crop's centre, unless it is there.
  void createHarvestHud();

  // Crop button: a ripe crop is harvested; a growing one opens the host's point exchange with
  // the crop type, the parcel's order number, the player's points (0 without a loaded
  // profile) and the parcel's fruiting amount.
  void onCropClick(engine::Ref* sender);
  // Sends the harvest request. On success the land's produceVillagePoints are added to the
  // loaded profile (skipped without one: the server keeps the balance) and the ripe marker
  // goes; the parcel record keeps status 6.
  void onHarvest(engine::Ref* sender);

  // The harvest's coins, from the crop's picture to the HUD's points box (nothing without a HUD).
  void throwCoins();

  // Forgets the borrowed records; taps and replies then leave the records alone.
  void detach();

  int getCropType() const { return cropType; }
  BaseButtonNode* getCropButton() const { return cropButton; }
  engine::Sprite* getHarvestHud() const { return harvestHud; }

  static constexpr int kTouchPriority = 1000;

 protected:
  CropNode(LandDataInfo* landData, ParcelDataInfo* parcelData);

 private:
  ParcelDataInfo* parcelData;  // borrowed; null after detach()
  LandDataInfo* landData;      // borrowed; null after detach()
  int cropType;
  BaseButtonNode* cropButton = nullptr;  // child
  engine::Sprite* harvestHud = nullptr;  // child, or none
};
