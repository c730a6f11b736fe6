// TMXLayer: one tile layer of a tiled map as a scene node.
//
// The whole layer is composed once, when it is built, into one picture of
// (width × tile width) × (height × tile height) pixels, so a frame draws the layer with a single
// texture blit however many tiles it has. The blit resamples that picture to the screen's
// scale; the renderer keeps the resampled pixels while the layer's scale and position stay
// the same (see engine/render/ScaledPictureCache.h), so a frame at rest copies them as they are.
// Tiles larger than the map's cells are drawn with their bottom-left corner on the cell's
// bottom-left corner, as the editor shows them, moved by their tileset's tile offset; such
// tiles may reach past the layer's edges, and the picture grows to hold them. Flipped tiles
// (horizontal, vertical, diagonal bits) are drawn flipped. The layer's tint (its node colour)
// multiplies the tiles' colours. When every tile fits its cell (no offsets, no tile larger than
// a cell) the layer also keeps its distinct cells as small pictures (getTileGrid), which a
// renderer rescales cheaply while the map moves.
//
// Coordinates: the picture is composed in art pixels; content size, position and the picture's
// rectangle are design units (the map node's units, ArtScale.h). Tile coordinates count columns
// from the left and rows from the TOP, as the editor does.
// Ownership: create() returns an autoreleased layer; the map keeps its layers as children.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Value.h"
#include "engine/gfx/TMXMapInfo.h"
#include "engine/gfx/Texture2D.h"
#include "engine/render/Renderer.h"

namespace engine {

class TMXLayer : public Node {
 public:
  // A picture's pixels larger than these are refused: no phone GPU takes a wider texture, and
  // the composed layer must fit in memory.
  static constexpr int kMaxLayerPixelsPerSide = 16384;
  static constexpr int64_t kMaxLayerPixels = int64_t(64) << 20;

  // Builds the layer from parsed data; `tilesetImages[i]` is the image of `tilesets[i]` (both
  // borrowed for the call; tilesets must have columns and tileCount filled in). Every tile id
  // must lie inside a tileset (flip bits aside). Null with `error` ("TMX: ...") set otherwise.
  static TMXLayer* create(const TMXLayerInfo& info, int mapTileWidth, int mapTileHeight,
                          const std::vector<TMXTilesetInfo>& tilesets,
                          const std::vector<const Image*>& tilesetImages, std::string& error);

  const char* typeName() const override { return "TMXLayer"; }
  void draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

  const std::string& getLayerName() const { return name_; }
  // In tiles.
  Size getLayerSize() const { return Size(float(width_), float(height_)); }
  // The map's cell size in pixels.
  Size getMapTileSize() const { return Size(float(tileWidth_), float(tileHeight_)); }
  // The tile id at (column, row from the top) with the flip bits masked off; 0 for an empty
  // cell or a coordinate outside the layer. `flags`, when given, receives the flip bits.
  uint32_t getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags = nullptr) const;
  const ValueMap& getProperties() const { return properties_; }
  const Value& getProperty(const std::string& name) const { return valueForKey(properties_, name); }
  // The composed picture; null for a layer without any tile.
  Texture2D* getTexture() const { return texture_.get(); }
  // Where the picture lies in the layer's own space (design units, y up): the layer's rectangle,
  // or more when tiles reach past it.
  const Rect& getPictureRect() const { return pictureRect_; }
  // The composed picture cell by cell, when every tile fits its cell (otherwise no grid:
  // columns 0); the tile pictures are cut from the composed picture, so the two always agree.
  const TileGrid& getTileGrid() const { return grid_; }

 private:
  TMXLayer() = default;
  bool build(const TMXLayerInfo& info, int mapTileWidth, int mapTileHeight,
             const std::vector<TMXTilesetInfo>& tilesets, const std::vector<const Image*>& tilesetImages,
             std::string& error);
  // A tile on the layer's picture: its cell and its top-left corner (pixels, y down, from the
  // layer's top-left).
  struct Placed {
    size_t cell;
    int x, y;
  };
  // The layer's picture composed from its tiles (empty when out of memory).
  static Image composePicture(const TMXLayerInfo& info, const std::vector<TMXTilesetInfo>& tilesets,
                              const std::vector<const Image*>& tilesetImages, const std::vector<int>& owner,
                              const std::vector<Placed>& placed, int64_t picW, int64_t picH, int64_t minX,
                              int64_t minY);
  // Fills grid_ from the composed picture when every tile fits its cell.
  void buildTileGrid(const TMXLayerInfo& info, const std::vector<TMXTilesetInfo>& tilesets,
                     const std::vector<int>& owner, const Image& picture);

  std::string name_;
  int width_ = 0;
  int height_ = 0;
  int tileWidth_ = 0;
  int tileHeight_ = 0;
  std::vector<uint32_t> gids_;  // raw, flip bits kept
  ValueMap properties_;
  RefPtr<Texture2D> texture_;
  Rect pictureRect_;
  TileGrid grid_;
  std::vector<RefPtr<Texture2D>> tileTextures_;  // what grid_.tiles points to
};

}  // namespace engine
