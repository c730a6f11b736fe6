// TMXObjectGroup: one object group of a tiled map, its properties and its objects.
//
// Each object is a ValueMap holding its attributes and its custom properties together:
//   "id"      int     when the file gives one
//   "name"    string  when the file gives one
//   "type"    string  the object's kind, from the "type" attribute or, as newer editors save
//                     it, "class"; read it with asInt() for numeric kinds
//   "x", "y"  float   the object's LOWER-LEFT corner, origin at the map's lower-left corner,
//                     y growing upward: y = mapHeightPixels - fileY - height (tile objects,
//                     which the file anchors at their bottom edge: mapHeightPixels - fileY)
//   "width", "height" float, 0 when absent (points)
//   "gid"     int     tile objects only: the tile with its flip bits, as the raw 32 bits
//                     (read it with uint32_t(asInt()) and mask with TMX_GID_MASK); an object
//                     without its own type takes its tile's, from the tileset
//   custom properties by their own names, typed by their "type": int, float, bool, otherwise
//   string. A custom property with the same name as an attribute replaces the attribute.
// The group itself keeps what the file says (art pixels); TMXTiledMap turns x, y, width and
// height of the groups it loads into design units, the map node's own units. Group offsets are included, those of
// enclosing <group> folders too; objects made from a template carry the template's attributes
// and properties under their own.
// Ownership: create() returns an autoreleased group; TMXTiledMap keeps the ones it loads.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Value.h"
#include "engine/gfx/TMXMapInfo.h"

namespace engine {

class TMXObjectGroup : public Ref {
 public:
  static TMXObjectGroup* create(TMXObjectGroupInfo info);

  const std::string& getGroupName() const { return info_.name; }
  const ValueMap& getProperties() const { return info_.properties; }
  // The group's look, its enclosing folders' folded in (the engine does not draw objects).
  bool isVisible() const { return info_.visible; }
  float getOpacity() const { return info_.opacity; }
  Color3B getTintColor() const { return info_.tint; }
  // Null value when the group has no such property.
  const Value& getProperty(const std::string& name) const;
  // Each element is a ValueMap (see above), in file order.
  const ValueVector& getObjects() const { return info_.objects; }
  // The first object whose "name" equals `name` byte for byte; an empty map when none does.
  ValueMap getObject(const std::string& name) const;

 private:
  explicit TMXObjectGroup(TMXObjectGroupInfo info) : info_(std::move(info)) {}
  TMXObjectGroupInfo info_;
};

}  // namespace engine
