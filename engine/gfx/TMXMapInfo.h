// TMXMapInfo: what a Tiled map file (TMX, orthogonal) says, parsed into plain data with no
// scene nodes and no pixels. TMXTiledMap builds its nodes from it; the fuzzer and the tests
// drive it directly.
//
// FEATURES
//   - orthogonal maps, finite only; map, tileset, layer and object-group properties
//   - tile data as CSV, base64, base64+zlib, base64+gzip, or the old one-<tile>-per-cell form
//   - embedded tilesets and external .tsx tilesets, each with a single image (PNG, JPEG or
//     WebP), its transparent colour ("trans"), its <tileoffset> and the type/class of its tiles
//   - object groups: every object becomes one ValueMap (see TMXObjectGroup.h for its keys);
//     objects made from a template (.tx file) take the template's object, overridden by their own
//     attributes and properties
//   - image layers (one picture, with offset, opacity, visibility, tint and repeat)
//   - <group> folders are walked; their layers and object groups join the flat lists, with the
//     group's offset, opacity, visibility and tint folded into each (nested groups too)
// LIMITATIONS (refused with a "TMX: ..." error)
//   - other orientations, infinite (chunked) maps, zstd compression, image-collection tilesets
// A template that cannot be read costs only its object: the object is left out and a warning
// says why. An image layer without a picture is left out with a warning. Parallax factors and
// unknown elements and attributes are ignored.
//
// Safety: the decoded data of a layer must be exactly width × height × 4 bytes; inflating stops
// as soon as the output would pass that size, so a tiny file that expands to gigabytes is
// refused after at most one expected-size worth of work. Tile ids keep their flip bits here;
// TMXTiledMap masks and bounds-checks them against the tilesets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/base/Value.h"

namespace engine {

// The top three bits of a gid flip the tile; the rest is the tile id.
constexpr uint32_t TMX_FLIP_HORIZONTAL = 0x80000000u;
constexpr uint32_t TMX_FLIP_VERTICAL = 0x40000000u;
constexpr uint32_t TMX_FLIP_DIAGONAL = 0x20000000u;
// Bit 28 marks hexagonal 120° rotation; not meaningful for orthogonal maps, masked all the same.
constexpr uint32_t TMX_FLIP_HEX120 = 0x10000000u;
constexpr uint32_t TMX_GID_MASK = 0x0FFFFFFFu;

// Tile sizes, spacing and margins above this many pixels are refused: no tile can be larger
// than the largest texture a renderer takes, and the bound keeps pixel arithmetic in range.
constexpr int TMX_MAX_TILE_PIXELS = 16384;

struct TMXTilesetInfo {
  std::string name;
  uint32_t firstGid = 1;
  int tileWidth = 0;   // pixels
  int tileHeight = 0;  // pixels
  int spacing = 0;     // pixels between neighbouring tiles in the image
  int margin = 0;      // pixels around the tiles at the image's edges
  int columns = 0;     // tiles per image row
  int tileCount = 0;   // tiles in the image; gids firstGid .. firstGid + tileCount - 1
  // The image as FileUtils takes it: relative to the map's (or the .tsx file's) folder, or the
  // resource folder for maps given as text.
  std::string imageSource;
  int imageWidth = 0;   // as declared in the file; 0 when absent
  int imageHeight = 0;
  // The picture's colour key: opaque pixels of exactly this 0xRRGGBB are drawn transparent.
  bool hasTransparentColor = false;
  uint32_t transparentColor = 0;
  // <tileoffset>: every tile of this tileset is drawn this far from its cell (pixels, y down
  // as in the file).
  int tileOffsetX = 0;
  int tileOffsetY = 0;
  // The external .tsx file this tileset came from, as resolved; empty for an embedded one.
  std::string sourceFile;
  // The type (or, as newer editors save it, class) of tiles that have one, by local tile id.
  std::map<uint32_t, std::string> tileTypes;
  ValueMap properties;

  bool containsGid(uint32_t gid) const {
    return gid >= firstGid && gid - firstGid < static_cast<uint32_t>(tileCount);
  }
  // The tile's rectangle in the image, in pixels with y growing downward (it may lie partly or
  // wholly outside a picture smaller than the tileset declares).
  Rect rectForGid(uint32_t gid) const;
};

struct TMXLayerInfo {
  std::string name;
  int width = 0;   // tiles
  int height = 0;  // tiles
  // width × height raw gids (flip bits kept), row by row from the map's top row.
  std::vector<uint32_t> gids;
  bool visible = true;
  float opacity = 1.f;  // 0 .. 1
  float offsetX = 0.f;  // pixels, y down as in the file
  float offsetY = 0.f;
  Color3B tint{255, 255, 255};  // multiplies the tiles' colours; white leaves them
  int drawOrder = 0;  // place among the drawn layers (tile and image layers) in file order
  ValueMap properties;
};

struct TMXImageLayerInfo {
  std::string name;
  std::string imageSource;  // resolved like a tileset's image; empty when the layer has none
  bool hasTransparentColor = false;
  uint32_t transparentColor = 0;  // 0xRRGGBB
  bool repeatX = false;  // the picture repeats across the map's width / height
  bool repeatY = false;
  bool visible = true;
  float opacity = 1.f;
  float offsetX = 0.f;  // pixels, y down as in the file
  float offsetY = 0.f;
  Color3B tint{255, 255, 255};
  int drawOrder = 0;
  ValueMap properties;
};

struct TMXObjectGroupInfo {
  std::string name;
  ValueMap properties;
  ValueVector objects;  // each a ValueMap; group offsets are already in their coordinates
  bool visible = true;
  float opacity = 1.f;
  Color3B tint{255, 255, 255};
};

class TMXMapInfo {
 public:
  // Parses the map file `tmxFile` (found through FileUtils' search paths); tileset files and
  // images are resolved against its folder. False with error() set on any failure.
  bool parseFile(const std::string& tmxFile);
  // Parses map XML given as text; tileset files and images resolve against `resourcePath`
  // (a folder; empty means the search paths' roots).
  bool parseXml(const std::string& xml, const std::string& resourcePath);

  // "TMX: ..." text of the last failure; empty after success.
  const std::string& error() const { return error_; }

  int mapWidth = 0;    // tiles
  int mapHeight = 0;   // tiles
  int tileWidth = 0;   // pixels
  int tileHeight = 0;  // pixels
  ValueMap properties;
  std::vector<TMXTilesetInfo> tilesets;  // in file order (ascending firstgid in valid files)
  std::vector<TMXLayerInfo> layers;      // in file (drawing) order
  std::vector<TMXImageLayerInfo> imageLayers;  // in file order; drawOrder places them among layers
  std::vector<TMXObjectGroupInfo> objectGroups;
  // "TMX: ..." lines for what was left out of a map that loaded (see the header comment).
  std::vector<std::string> warnings;

 private:
  std::string error_;
};

// Decoders used for layer data; exposed for tests. Each returns false on malformed input.
// Whitespace is skipped; any other character outside the base64 alphabet is an error.
bool tmxDecodeBase64(const std::string& text, std::vector<uint8_t>& out);
// windowBits as zlib's inflateInit2 takes them (15 zlib, 15 + 16 gzip). The stream must end
// within `maxOut` bytes of output, otherwise false with `tooLarge` set.
bool tmxInflate(const std::vector<uint8_t>& in, int windowBits, size_t maxOut, std::vector<uint8_t>& out,
                bool& tooLarge);

}  // namespace engine
