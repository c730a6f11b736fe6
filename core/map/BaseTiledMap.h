// BaseTiledMap: a layer that loads a tiled (TMX) map, keeps its tile layers and object groups,
// hands every map object to a hook so that a subclass can place game nodes, and lets the player
// drag the map with one finger and zoom it with two while it keeps covering the window.
//
// Building (initWithTmxFile): the map node becomes a child of this layer; every object, in the
// object-group table's order and each group's object order, goes through addNode, then
// onMapBuildComplete runs once. A map without object groups calls neither hook. The default
// addNode places decoration sprites (type 2 objects with a spriteResource frame).
//
// Touch: an all-at-once listener attached to the map node pans or pinches on every move
// (mapMove). Map buttons call mapMove too, for touches that begin on them. A map removed with
// clean-up and put back listens again.
//   drag  the map follows the finger, clamped so its edges never come inside the window's
//         (a map narrower than the window keeps its right/top edge on the window's);
//   pinch scale × (current / previous finger distance), limited to [0.6, 2.0], about the
//         fingers' midpoint. A pinch whose previous distance is zero changes nothing.
// `mapOrigin` tracks the map node's lower-left corner in this layer's coordinates.
//
// Failure: an empty name, a map that cannot be loaded or a failing layer init gives false (and
// one log line under the game's tag "main" for a map that does not load); create functions of
// subclasses then give null. A decoration naming a frame that is not cached is left out, with
// one such line.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/map/TiledMapObject.h"
#include "core/map/TiledMapObjectGroup.h"
#include "engine/base/Layer.h"
#include "engine/base/RefPtr.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"

namespace engine {
class TMXLayer;
class TMXTiledMap;
}  // namespace engine

class BaseTiledMap : public engine::Layer {
 public:
  // Pinch limits of the map node's scale.
  static constexpr float kMinScale = 0.6f;
  static constexpr float kMaxScale = 2.0f;

  // With an empty `resourcePath`, `tmx` names a map file on the search path; otherwise `tmx`
  // is the map's XML text and `resourcePath` the folder its tilesets resolve against.
  bool initWithTmxFile(const std::string& tmx, const std::string& resourcePath);
  // A tiled map is usable only through initWithTmxFile: always false.
  bool init() override;
  const char* typeName() const override { return "BaseTiledMap"; }

  // One map object; `object` lives only for the call. The default places decoration sprites.
  virtual bool addNode(TiledMapObject& object);
  // Once, after every object went through addNode.
  virtual void onMapBuildComplete() = 0;

  // One touch-move step: one touch drags, two or more pinch (the first two are used).
  void mapMove(const std::vector<engine::Touch*>& touches, engine::Event* event);
  void onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
  void onEnter() override;

  // The first object of that exact name, searching groups in table order; null when none.
  // Valid as long as this map.
  TiledMapObject* findObjectWithName(const std::string& name);
  // The tile layer of that name, or null.
  engine::TMXLayer* getTmxLayer(const std::string& name) const;

  engine::TMXTiledMap* getTiledMap() const { return tiledMap; }
  const engine::Vec2& getMapOrigin() const { return mapOrigin; }

 protected:
  BaseTiledMap() = default;

  engine::TMXTiledMap* tiledMap = nullptr;  // child of this layer
  std::unordered_map<std::string, engine::TMXLayer*> layers;
  std::unordered_map<std::string, TiledMapObjectGroup> objectGroups;
  engine::Vec2 mapOrigin;

 private:
  engine::RefPtr<engine::EventListenerTouchAllAtOnce> mapListener;

  void parseObject();
  void listenToMap();
  void drag(engine::Touch* touch);
  void pinch(engine::Touch* first, engine::Touch* second);
};
