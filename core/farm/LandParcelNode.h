// LandParcelNode: one parcel of an open land on the village map. It shows the parcel's ground
// picture as a tappable button, a bobbing plant-here hint while the parcel waits to be planted
// (status 3), and the crop (CropNode) while something grows on it (status 4 to 6). Tapping a
// parcel without a crop opens the cultivation dialog; its cultivate button sends the
// cultivation request, and on success the parcel turns into a growing crop.
//
// The hint and the crop are children of the tiled map (z-orders 700 and 600), not of the
// parcel node; the land node adds the parcel node itself to the map at 300 + parcel index.
//
// Records are borrowed from the land node. clearAllView() takes everything the node put on
// the map away, closes a cultivation dialog it opened (the host interface shows again) and
// forgets the records, so a dialog button or a reply that comes afterwards changes nothing but
// the loading indicator and the toast. A parcel without a record shows the default ground and
// ignores taps (there is nothing to cultivate). Main thread only.
#pragma once

#include "engine/base/Layer.h"
#include "engine/base/Types.h"
#include "engine/base/WeakPtr.h"

class BaseButtonNode;
class CropNode;
class LandDataInfo;
class ParcelCultivateDialog;
class ParcelDataInfo;

namespace engine {
class Sprite;
}

class LandParcelNode : public engine::Layer {
 public:
  // An autoreleased, initialised parcel node, or null when initialisation fails (no land
  // record or no map). `parcelData` may be null. The caller names it, adds it to `tiledMap`
  // and places it at `mapPosition`.
  static LandParcelNode* create(LandDataInfo* landData, ParcelDataInfo* parcelData, int parcelIndex,
                                engine::Node* tiledMap, const engine::Vec2& mapPosition);
  ~LandParcelNode() override;
  const char* typeName() const override { return "LandParcelNode"; }

  bool init() override;
  // Back on the stage after a removal with clean-up (which stopped every action below the
  // map), the hint bobs again: it bobs for as long as it is shown.
  void onEnter() override;

  // The ground frame for the parcel record's grade ("经济土地.png" without a record).
  std::string getParcelSpriteFrame() const;
  // Shows the plant-here hint (15 units above the parcel, bobbing up 10 units and back every
  // 4 seconds) unless it is shown.
  void createHud();
  // For a parcel in status 4 to 6: takes the hint and any old crop away and puts a new crop
  // 10 units above the parcel.
  void createCrop();
  engine::Vec2 getCropPoint() const;
  // Removes the node's own children, its crop and its hint, closes its open cultivation
  // dialog and forgets the records.
  void clearAllView();
  // The parcel record's grade, 0 without one: the land type of the cultivation request.
  int getLandType() const;
  bool isExistHud() const;
  bool isExistCrop() const;

  // Parcel button: without a crop, hides the host interface and opens the cultivation dialog.
  void onParceClick(engine::Ref* sender);

  int getParcelIndex() const { return parcelIndex; }
  const engine::Vec2& getMapPosition() const { return mapPosition; }
  ParcelDataInfo* getParcelData() const { return parcelData; }
  BaseButtonNode* getParcelButton() const { return parcelButton; }
  engine::Sprite* getHintHud() const { return hintHud.get(); }
  CropNode* getCropNode() const { return cropNode.get(); }
  // The cultivation dialog this parcel opened, while it is open.
  ParcelCultivateDialog* getOpenDialog() const;

  static constexpr int kTouchPriority = 2000;
  static constexpr int kCropZOrder = 600;
  static constexpr int kHintZOrder = 700;

 protected:
  LandParcelNode(LandDataInfo* landData, ParcelDataInfo* parcelData, int parcelIndex, engine::Node* tiledMap,
                 const engine::Vec2& mapPosition);

 private:
  // The cultivate button's step: sends the request; the reply updates the profile, closes
  // `dialog` and plants the crop.
  void cultivate(engine::WeakPtr<ParcelCultivateDialog> dialog);
  void removeCrop();
  void removeHint();
  // Runs the endless bob on `hint` from its low point.
  void startBobbing(engine::Sprite* hint);

  int parcelIndex;
  engine::Vec2 mapPosition;
  LandDataInfo* landData;      // borrowed; null after clearAllView()
  ParcelDataInfo* parcelData;  // borrowed, may be null; null after clearAllView()
  engine::Node* tiledMap;      // borrowed: the parent of the hint and the crop
  BaseButtonNode* parcelButton = nullptr;  // child
  // Children of the map, which may drop them first when the whole map goes.
  engine::WeakPtr<engine::Sprite> hintHud;
  engine::WeakPtr<CropNode> cropNode;
  engine::WeakPtr<ParcelCultivateDialog> dialog_;
};
