// BaseLandNode: one of the four lands of the village map (food, economy, aquaculture,
// breeding). It shows the land's picture — closed, or open once reclaimed — as a tappable
// button, owns the land's record from the backend and, while the land is open, lays out one
// parcel node (LandParcelNode) at each parcel position the map gives it.
//
// States: no record (closed picture; a tap asks for login when logged out, otherwise does
// nothing); a closed record, status != 1 (a tap opens the reclamation dialog, login first when
// logged out); an open record, status 1 (open picture and parcels; the land itself ignores
// taps). Confirming the reclamation dialog sends the reclamation request; on success the
// dialog closes, the host interface shows again and the reply's record replaces the old one.
//
// Ownership: the node owns its record; parcel nodes, crops and dialogs only borrow it, so a
// record is never replaced or deleted while a parcel node still points at it — the parcels
// go first. clear() (every land at logout) closes the reclamation dialog this land opened,
// removes the parcels, crops and hints, and makes replies to requests sent before it change
// nothing on the land (they still hide the loading indicator and show their toast).
//
// Drawn on the map at z-order 10; its button's touch priority is 3000, after parcels (2000)
// and crops (1000). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/records/LandDataInfo.h"
#include "engine/base/Node.h"
#include "engine/base/Types.h"
#include "engine/base/WeakPtr.h"

class BaseButtonNode;
class LandParcelNode;
class OpenLandDilaog;
class ParcelDataInfo;

class BaseLandNode : public engine::Node {
 public:
  // Parcel index (the parcel record's `sort`) to the parcel's position in map coordinates.
  using ParcelPositions = std::unordered_map<int, engine::Vec2>;

  ~BaseLandNode() override;
  const char* typeName() const override { return "BaseLandNode"; }

  bool init() override;

  // The picture for the current state (closed or open), a frame of the sprite-frame cache.
  virtual std::string getLandSpriteFrame() const = 0;
  // Called by nothing; kept for the kinds of land.
  virtual void onOpenSuccess() {}

  void setParcelPositions(const ParcelPositions& positions) { parcelPositions = positions; }
  const ParcelPositions& getParcelPositions() const { return parcelPositions; }

  // Takes ownership of `record` (may be null). The record it already holds changes nothing;
  // another one replaces the current record — its parcels are taken off the map first — and
  // the view follows the new one.
  void setData(LandDataInfo* record);
  // Brings the picture and the parcels in line with the record: no record clears the land; an
  // open one shows the open picture and the parcels not yet on the map.
  void updateLandView();
  // Forgets the record and the parcels and shows the closed picture again; closes an open
  // reclamation dialog (the host interface shows again). The parcel positions stay.
  void clear();

  bool isOpen() const;
  // The parcel record whose sort equals `sort`, or null (also without a land record).
  ParcelDataInfo* getPacelData(int sort) const;
  // The land type's name followed by `index`, e.g. "FOODSTUFF_LAND3".
  std::string genParcelNodeName(int index) const;
  // Creates a parcel node for every parcel position that has none yet.
  void addParcelNode();

  // Land button: login when logged out; the reclamation dialog for a closed record.
  void onLandClick(engine::Ref* sender);

  LandDataInfo::LandType getLandType() const { return landType; }
  LandDataInfo* getLandData() const { return landData.get(); }
  BaseButtonNode* getLandButton() const { return landButton; }
  // The parcel nodes on the map, in the order they were made.
  std::vector<LandParcelNode*> getParcelNodes() const;
  // The reclamation dialog this land opened, while it is open.
  OpenLandDilaog* getOpenDialog() const;

  static constexpr int kTouchPriority = 3000;
  static constexpr int kParcelZOrderBase = 300;

 protected:
  BaseLandNode(engine::Node* tiledMap, LandDataInfo::LandType landType);

  template <class Land>
  static Land* createLand(engine::Node* tiledMap);

 private:
  // The dialog's confirm step: sends the reclamation request.
  void reclaim(engine::WeakPtr<OpenLandDilaog> dialog);
  void showCurrentFrame();
  void removeParcelNodes();

  engine::Node* tiledMap;  // borrowed: the parent of the land and of its parcel nodes
  std::unique_ptr<LandDataInfo> landData;
  BaseButtonNode* landButton = nullptr;  // child
  LandDataInfo::LandType landType;
  ParcelPositions parcelPositions;
  // Children of the map, which may drop them first when the whole map goes.
  std::vector<engine::WeakPtr<LandParcelNode>> parcelNodes;
  engine::WeakPtr<OpenLandDilaog> dialog_;
  // Bumped by clear(): a reclamation reply for an earlier generation leaves the land alone.
  unsigned generation_ = 0;
};

template <class Land>
Land* BaseLandNode::createLand(engine::Node* tiledMap) {
  auto* land = new (std::nothrow) Land(tiledMap);
  if (!land) return nullptr;
  if (!land->init()) {
    land->release();
    return nullptr;
  }
  land->autorelease();
  return land;
}
