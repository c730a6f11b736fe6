// TMXTiledMap: loads tileset images, builds the layer nodes and object groups.
#include "engine/gfx/TMXTiledMap.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "engine/base/Log.h"
#include "engine/gfx/ArtScale.h"
#include "engine/io/FileUtils.h"

namespace engine {

namespace {

// Turns parsed map data into a node with tile layers, image layers and object groups, or into null
// plus an error text. Both create functions parse into a local TMXMapInfo and hand it to fromInfo,
// which allocates the node, runs init and then build, and records the outcome in this per-thread
// slot. Build decodes the pictures and creates each part in local lists first, and fills the map's
// members and children only once nothing can fail any more.
std::string& lastErrorSlot() {
  static thread_local std::string error;
  return error;
}

// Fills in columns and tile count from the real picture where the file left them out.
// Sizes are bounded by TMX_MAX_TILE_PIXELS and the picture, but the file's own columns may be
// anything, hence the 64-bit arithmetic and the clamp.
void completeTileset(TMXTilesetInfo& ts, const Image& image) {
  if (ts.columns == 0) {
    // One spacing is added because n tiles have only n - 1 gaps. A picture 100 wide with margin 1,
    // spacing 1 and tiles of 32 gives (100 - 2 + 1) / 33 = 3 columns.
    int64_t columns = (int64_t(image.width) - 2 * int64_t(ts.margin) + ts.spacing) / (int64_t(ts.tileWidth) + ts.spacing);
    ts.columns = columns < 1 ? 1 : int(columns);
  }
  // Must follow the column step, whose result it multiplies. A picture too small for one row
  // yields a count of 0, and containsGid then accepts no gid for this tileset.
  if (ts.tileCount == 0) {
    int64_t rows = (int64_t(image.height) - 2 * int64_t(ts.margin) + ts.spacing) / (int64_t(ts.tileHeight) + ts.spacing);
    int64_t count = rows < 0 ? 0 : int64_t(ts.columns) * rows;
    ts.tileCount = count > INT32_MAX ? INT32_MAX : int(count);
  }
}

// The editor's colour key: opaque pixels of exactly `rgb` become transparent.
void applyColorKey(Image& image, uint32_t rgb) {
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = image.pixels.data() + size_t(y) * size_t(image.stride);
    for (int x = 0; x < image.width; ++x) {
      uint32_t p;
      std::memcpy(&p, row + size_t(x) * 4, 4);
      // Alpha sits in the top byte, so key 0xFF00FF matches only 0xFFFF00FF, and a
      // half-transparent pixel of that colour stays. Clearing all four bytes removes the colour
      // along with the alpha.
      if (p == (0xFF000000u | rgb)) std::memset(row + size_t(x) * 4, 0, 4);
    }
  }
}

// Reads and decodes one picture the map names; false with `error` set.
bool loadPicture(const std::string& source, const std::string& what, bool colorKeyed, uint32_t rgb, Image& out,
                 std::string& error) {
  std::vector<uint8_t> bytes = FileUtils::getInstance()->getDataFromFile(source);
  // A file of zero length is reported in the same way as one that gave no data.
  if (bytes.empty()) {
    error = what + " cannot be read";
    return false;
  }
  std::string reason;
  if (!decodeImage(bytes.data(), bytes.size(), out, &reason)) {
    error = what + " is not a readable picture (" + reason + ")";
    return false;
  }
  if (colorKeyed) applyColorKey(out, rgb);
  return true;
}

}  // namespace

const std::string& TMXTiledMap::lastError() { return lastErrorSlot(); }

TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile) {
  TMXMapInfo info;
  bool parsed = info.parseFile(tmxFile);
  return fromInfo(info, parsed);
}

TMXTiledMap* TMXTiledMap::createWithXML(const std::string& xml, const std::string& resourcePath) {
  TMXMapInfo info;
  bool parsed = info.parseXml(xml, resourcePath);
  return fromInfo(info, parsed);
}

TMXTiledMap* TMXTiledMap::fromInfo(TMXMapInfo& info, bool parsed) {
  std::string error = parsed ? std::string() : info.error();
  TMXTiledMap* map = nullptr;
  if (parsed) {
    map = new (std::nothrow) TMXTiledMap();
    if (!map) {
      // Build runs only if init succeeded. The generic text below applies only when the failing
      // step left no message of its own.
      error = "TMX: out of memory";
    } else if (!map->init() || !map->build(info, error)) {
      if (error.empty()) error = "TMX: map node initialisation failed";
      // Deleted directly because the map has not been autoreleased yet; that happens only after
      // success.
      delete map;
      map = nullptr;
    }
  }
  // Written on success too, with an empty text, so an earlier failure does not linger.
  lastErrorSlot() = error;
  if (!map) {
    log("TMX", "%s", error.c_str());
    return nullptr;
  }
  map->autorelease();
  return map;
}

bool TMXTiledMap::build(TMXMapInfo& info, std::string& error) {
  // Tileset pictures are needed only while the layers are composed, so they are decoded here
  // and dropped afterwards instead of living on in the texture cache.
  std::vector<Image> decoded(info.tilesets.size());
  std::vector<const Image*> images;
  for (size_t i = 0; i < info.tilesets.size(); ++i) {
    TMXTilesetInfo& ts = info.tilesets[i];
    const std::string what = "TMX: the image '" + ts.imageSource + "' of tileset '" + ts.name + "'";
    if (!loadPicture(ts.imageSource, what, ts.hasTransparentColor, ts.transparentColor, decoded[i], error)) return false;
    images.push_back(&decoded[i]);
    completeTileset(ts, decoded[i]);
  }

  std::vector<RefPtr<TMXLayer>> layers;
  for (const TMXLayerInfo& layerInfo : info.layers) {
    TMXLayer* layer = TMXLayer::create(layerInfo, info.tileWidth, info.tileHeight, info.tilesets, images, error);
    if (!layer) return false;
    layers.emplace_back(layer);
  }
  const Size mapPixels(float(double(info.mapWidth) * info.tileWidth), float(double(info.mapHeight) * info.tileHeight));
  std::vector<RefPtr<TMXImageLayer>> imageLayers;
  for (const TMXImageLayerInfo& layerInfo : info.imageLayers) {
    const std::string what = "TMX: the image '" + layerInfo.imageSource + "' of image layer '" + layerInfo.name + "'";
    Image picture;
    if (!loadPicture(layerInfo.imageSource, what, layerInfo.hasTransparentColor, layerInfo.transparentColor, picture,
                     error)) {
      return false;
    }
    TMXImageLayer* layer = TMXImageLayer::create(layerInfo, std::move(picture), mapPixels, error);
    if (!layer) return false;
    imageLayers.emplace_back(layer);
  }
  std::vector<RefPtr<TMXObjectGroup>> groups;
  for (TMXObjectGroupInfo& groupInfo : info.objectGroups) {
    // The file places objects in art pixels; the game places nodes on them in design units.
    for (Value& object : groupInfo.objects) {
      ValueMap& m = object.asValueMap();
      for (const char* key : {"x", "y", "width", "height"}) {
        auto found = m.find(key);
        if (found != m.end()) found->second = Value(ArtScale::toUnits(found->second.asFloat()));
      }
    }
    TMXObjectGroup* group = TMXObjectGroup::create(std::move(groupInfo));
    if (!group) {
      error = "TMX: out of memory";
      return false;
    }
    groups.emplace_back(group);
  }

  mapSize_ = Size(float(info.mapWidth), float(info.mapHeight));
  tileSize_ = ArtScale::toUnits(Size(float(info.tileWidth), float(info.tileHeight)));
  properties_ = std::move(info.properties);
  tilesets_ = std::move(info.tilesets);
  setContentSize(ArtScale::toUnits(mapPixels));
  // Tile and image layers take z-orders 0, 1, 2, ... in the file's drawing order.
  for (size_t i = 0; i < layers.size(); ++i) {
    addChild(layers[i].get(), info.layers[i].drawOrder, layers[i]->getLayerName());
  }
  for (size_t i = 0; i < imageLayers.size(); ++i) {
    addChild(imageLayers[i].get(), info.imageLayers[i].drawOrder, imageLayers[i]->getLayerName());
  }
  layers_ = std::move(layers);
  imageLayers_ = std::move(imageLayers);
  objectGroups_ = std::move(groups);
  for (const std::string& warning : info.warnings) log("TMX", "%s", warning.c_str());
  warnings_ = std::move(info.warnings);
  return true;
}

TMXLayer* TMXTiledMap::getLayer(const std::string& name) const {
  // Searches the map's own list, not its children, so a layer that a caller has removed from the
  // node is still found.
  for (const RefPtr<TMXLayer>& layer : layers_) {
    if (layer->getLayerName() == name) return layer.get();
  }
  return nullptr;
}

TMXImageLayer* TMXTiledMap::getImageLayer(const std::string& name) const {
  for (const RefPtr<TMXImageLayer>& layer : imageLayers_) {
    if (layer->getLayerName() == name) return layer.get();
  }
  return nullptr;
}

TMXObjectGroup* TMXTiledMap::getObjectGroup(const std::string& name) const {
  for (const RefPtr<TMXObjectGroup>& group : objectGroups_) {
    if (group->getGroupName() == name) return group.get();
  }
  return nullptr;
}

}  // namespace engine
