// TMXTiledMap: a Tiled (TMX) orthogonal map as a scene node: its tile layers as TMXLayer
// children, its image layers as TMXImageLayer children and its object groups as TMXObjectGroup
// data.
//
// The file measures in art pixels; the map node measures in design units (ArtScale.h: pixels
// over the content scale factor): content size = map width × tile width by map height × tile
// height, over the factor, origin at the map's lower-left corner, y up. Object positions and
// sizes, layers and tile sizes are in the same design units (see TMXObjectGroup.h), so game
// nodes placed on objects measure the same at every density. Tile and image layers are children in file order at z-order 0, 1, 2, ...
// and carry their layer names, so game nodes added with a higher z-order draw above the ground. Any other node
// may be added as a child.
//
// Failure: a map that cannot be read, is malformed or uses what the loader does not support
// (see TMXMapInfo.h) gives null and one "TMX: ..." log line; nothing is half-built.
// Ownership: create functions return an autoreleased map.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Value.h"
#include "engine/gfx/TMXImageLayer.h"
#include "engine/gfx/TMXLayer.h"
#include "engine/gfx/TMXMapInfo.h"
#include "engine/gfx/TMXObjectGroup.h"

namespace engine {

class TMXTiledMap : public Node {
 public:
  // `tmxFile` is a name on the FileUtils search path ("scene/vk-main.tmx"); tilesets and images
  // resolve against the map file's folder.
  static TMXTiledMap* create(const std::string& tmxFile);
  // `xml` is the map's text; tilesets and images resolve against the folder `resourcePath`.
  static TMXTiledMap* createWithXML(const std::string& xml, const std::string& resourcePath);

  const char* typeName() const override { return "TMXTiledMap"; }

  // In tiles.
  Size getMapSize() const { return mapSize_; }
  // In design units (the file's pixels over the factor).
  Size getTileSize() const { return tileSize_; }
  // The first tile layer of that name, or null.
  TMXLayer* getLayer(const std::string& name) const;
  // Every tile layer in file order (also the map's children, unless a caller removed them).
  const std::vector<RefPtr<TMXLayer>>& getLayers() const { return layers_; }
  // The first image layer of that name, or null.
  TMXImageLayer* getImageLayer(const std::string& name) const;
  // In file order.
  const std::vector<RefPtr<TMXImageLayer>>& getImageLayers() const { return imageLayers_; }
  // What the load left out, one "TMX: ..." line each.
  const std::vector<std::string>& getWarnings() const { return warnings_; }
  // The first object group of that name, or null.
  TMXObjectGroup* getObjectGroup(const std::string& name) const;
  // In file order.
  const std::vector<RefPtr<TMXObjectGroup>>& getObjectGroups() const { return objectGroups_; }
  const ValueMap& getProperties() const { return properties_; }
  // Null value when the map has no such property.
  const Value& getProperty(const std::string& name) const { return valueForKey(properties_, name); }
  const std::vector<TMXTilesetInfo>& getTilesets() const { return tilesets_; }

  // The last create failure on this thread ("" after a success); for tools and tests that report it.
  static const std::string& lastError();

 private:
  TMXTiledMap() = default;
  bool build(TMXMapInfo& info, std::string& error);
  static TMXTiledMap* fromInfo(TMXMapInfo& info, bool parsed);

  Size mapSize_;
  Size tileSize_;
  ValueMap properties_;
  std::vector<TMXTilesetInfo> tilesets_;
  std::vector<RefPtr<TMXLayer>> layers_;
  std::vector<RefPtr<TMXImageLayer>> imageLayers_;
  std::vector<RefPtr<TMXObjectGroup>> objectGroups_;
  std::vector<std::string> warnings_;
};

}  // namespace engine
