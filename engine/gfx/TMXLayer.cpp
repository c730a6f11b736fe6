// TMXLayer: tile validation and the one-time composition of the layer picture.
#include "engine/gfx/TMXLayer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "engine/gfx/ArtScale.h"
#include "engine/gfx/PixelCache.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {

uint32_t loadPixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void storePixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Premultiplied source-over for one pixel.
uint32_t over(uint32_t src, uint32_t dst) {
  const uint32_t a = src >> 24;
  if (a == 255) return src;
  if (a == 0) return dst;
  const uint32_t k = 255 - a;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t s = (src >> shift) & 0xFF;
    uint32_t d = (dst >> shift) & 0xFF;
    uint32_t c = s + (d * k + 127) / 255;
    out |= (c > 255 ? 255 : c) << shift;
  }
  return out;
}

// Draws the tile `src` (rect in `sheet`, y down) with its top-left corner at (x0, y0) of `dest`,
// flipped by `flags`, clipped to both pictures. The general path, pixel by pixel: for diagonal
// flips and tiles that reach past their sheet's edge.
void blitTileChecked(const Image& sheet, int sx, int sy, int sw, int sh, uint32_t flags, Image& dest, int x0,
                     int y0) {
  const bool diagonal = flags & TMX_FLIP_DIAGONAL;
  const bool flipH = flags & TMX_FLIP_HORIZONTAL;
  const bool flipV = flags & TMX_FLIP_VERTICAL;
  // A diagonal flip swaps the tile's width and height on the map.
  const int dw = diagonal ? sh : sw;
  const int dh = diagonal ? sw : sh;
  for (int y = 0; y < dh; ++y) {
    const int ty = y0 + y;
    if (ty < 0 || ty >= dest.height) continue;
    uint8_t* row = dest.pixels.data() + size_t(ty) * size_t(dest.stride);
    for (int x = 0; x < dw; ++x) {
      const int tx = x0 + x;
      if (tx < 0 || tx >= dest.width) continue;
      const int u = flipH ? dw - 1 - x : x;
      const int v = flipV ? dh - 1 - y : y;
      const int px = sx + (diagonal ? v : u);
      const int py = sy + (diagonal ? u : v);
      if (px < 0 || py < 0 || px >= sheet.width || py >= sheet.height) continue;
      const uint32_t s = loadPixel(sheet.pixels.data() + size_t(py) * size_t(sheet.stride) + size_t(px) * 4);
      uint8_t* d = row + size_t(tx) * 4;
      storePixel(d, over(s, loadPixel(d)));
    }
  }
}

// Whether every pixel of the sheet's rectangle (inside the sheet) is opaque.
bool opaqueRect(const Image& sheet, int sx, int sy, int sw, int sh) {
  for (int y = 0; y < sh; ++y) {
    const uint8_t* row = sheet.pixels.data() + size_t(sy + y) * size_t(sheet.stride) + size_t(sx) * 4;
    for (int x = 0; x < sw; ++x)
      if ((loadPixel(row + size_t(x) * 4) >> 24) != 0xFF) return false;
  }
  return true;
}

// blitTileChecked's result, a row at a time: the clip is worked out once per tile, an opaque
// tile's rows are copied (source-over of an opaque pixel is the pixel), and a horizontal flip
// reads its source row backwards.
void blitTile(const Image& sheet, int sx, int sy, int sw, int sh, uint32_t flags, bool opaque, Image& dest, int x0,
              int y0) {
  const bool inside = sx >= 0 && sy >= 0 && sw <= sheet.width - sx && sh <= sheet.height - sy;
  if (!inside || (flags & TMX_FLIP_DIAGONAL)) {
    blitTileChecked(sheet, sx, sy, sw, sh, flags, dest, x0, y0);
    return;
  }
  const bool flipH = flags & TMX_FLIP_HORIZONTAL;
  const bool flipV = flags & TMX_FLIP_VERTICAL;
  const int xBegin = std::max(0, -x0), xEnd = std::min(sw, dest.width - x0);
  const int yBegin = std::max(0, -y0), yEnd = std::min(sh, dest.height - y0);
  if (xBegin >= xEnd) return;
  for (int y = yBegin; y < yEnd; ++y) {
    const int v = flipV ? sh - 1 - y : y;
    const uint8_t* src = sheet.pixels.data() + size_t(sy + v) * size_t(sheet.stride) + size_t(sx) * 4;
    uint8_t* dst = dest.pixels.data() + size_t(y0 + y) * size_t(dest.stride) + size_t(x0) * 4;
    if (!flipH && opaque) {
      std::memcpy(dst + size_t(xBegin) * 4, src + size_t(xBegin) * 4, size_t(xEnd - xBegin) * 4);
      continue;
    }
    for (int x = xBegin; x < xEnd; ++x) {
      const uint32_t s = loadPixel(src + size_t(flipH ? sw - 1 - x : x) * 4);
      uint8_t* d = dst + size_t(x) * 4;
      storePixel(d, opaque ? s : over(s, loadPixel(d)));
    }
  }
}

}  // namespace

TMXLayer* TMXLayer::create(const TMXLayerInfo& info, int mapTileWidth, int mapTileHeight,
                           const std::vector<TMXTilesetInfo>& tilesets, const std::vector<const Image*>& tilesetImages,
                           std::string& error) {
  auto* layer = new (std::nothrow) TMXLayer();
  if (!layer) {
    error = "TMX: out of memory";
    return nullptr;
  }
  if (!layer->init() || !layer->build(info, mapTileWidth, mapTileHeight, tilesets, tilesetImages, error)) {
    if (error.empty()) error = "TMX: layer node initialisation failed";
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

bool TMXLayer::build(const TMXLayerInfo& info, int mapTileWidth, int mapTileHeight,
                     const std::vector<TMXTilesetInfo>& tilesets, const std::vector<const Image*>& tilesetImages,
                     std::string& error) {
  const std::string what = "TMX: layer '" + info.name + "'";
  if (info.width <= 0 || info.height <= 0 || mapTileWidth <= 0 || mapTileHeight <= 0 ||
      info.gids.size() != size_t(info.width) * size_t(info.height) || tilesetImages.size() != tilesets.size()) {
    error = what + " is inconsistent";
    return false;
  }
  const int64_t pw = int64_t(info.width) * mapTileWidth;
  const int64_t ph = int64_t(info.height) * mapTileHeight;
  if (pw > kMaxLayerPixelsPerSide || ph > kMaxLayerPixelsPerSide || pw * ph > kMaxLayerPixels) {
    error = what + " is " + std::to_string(pw) + " x " + std::to_string(ph) + " pixels, more than the " +
            std::to_string(kMaxLayerPixelsPerSide) + " per side the renderer takes";
    return false;
  }

  // Tilesets by descending firstgid: a tile belongs to the last tileset starting at or below it.
  std::vector<size_t> order(tilesets.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return tilesets[a].firstGid > tilesets[b].firstGid; });
  auto tilesetFor = [&](uint32_t gid) -> int {
    for (size_t i : order) {
      if (gid >= tilesets[i].firstGid) return tilesets[i].containsGid(gid) ? int(i) : -1;
    }
    return -1;
  };

  std::vector<int> owner(info.gids.size(), -1);
  bool anyTile = false;
  for (size_t i = 0; i < info.gids.size(); ++i) {
    const uint32_t gid = info.gids[i] & TMX_GID_MASK;
    if (gid == 0) continue;
    owner[i] = tilesetFor(gid);
    if (owner[i] < 0) {
      error = what + " uses tile id " + std::to_string(gid) + " at column " + std::to_string(i % size_t(info.width)) +
              ", row " + std::to_string(i / size_t(info.width)) + ", which no tileset holds";
      return false;
    }
    anyTile = true;
  }

  name_ = info.name;
  width_ = info.width;
  height_ = info.height;
  tileWidth_ = mapTileWidth;
  tileHeight_ = mapTileHeight;
  gids_ = info.gids;
  properties_ = info.properties;
  setName(info.name);
  setContentSize(ArtScale::toUnits(Size(float(pw), float(ph))));
  setPosition(ArtScale::toUnits(Vec2(info.offsetX, -info.offsetY)));
  setVisible(info.visible);
  setOpacity(uint8_t(info.opacity * 255.f + 0.5f));
  setColor(info.tint);

  if (!anyTile) return true;

  // Where each tile lands in the layer's pixels (y down, origin at the layer's top-left): on its
  // cell's bottom-left corner, moved by its tileset's offset. Tiles larger than a cell or moved
  // off it may reach past the layer, so the picture covers the union of the layer and its tiles.
  std::vector<Placed> placed;
  int64_t minX = 0, minY = 0, maxX = pw, maxY = ph;
  for (size_t i = 0; i < info.gids.size(); ++i) {
    if (owner[i] < 0) continue;
    const TMXTilesetInfo& ts = tilesets[size_t(owner[i])];
    const Image& sheet = *tilesetImages[size_t(owner[i])];
    const Rect r = ts.rectForGid(info.gids[i] & TMX_GID_MASK);
    // A tileset may declare more tiles than its picture holds; those draw nothing.
    if (r.origin.x >= float(sheet.width) || r.origin.y >= float(sheet.height)) continue;
    const bool diagonal = info.gids[i] & TMX_FLIP_DIAGONAL;
    const int drawnWidth = diagonal ? ts.tileHeight : ts.tileWidth;
    const int drawnHeight = diagonal ? ts.tileWidth : ts.tileHeight;
    const int64_t x = int64_t(i % size_t(info.width)) * mapTileWidth + ts.tileOffsetX;
    const int64_t y = int64_t(i / size_t(info.width) + 1) * mapTileHeight - drawnHeight + ts.tileOffsetY;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x + drawnWidth);
    maxY = std::max(maxY, y + drawnHeight);
    placed.push_back({i, int(x), int(y)});
  }
  const int64_t picW = maxX - minX;
  const int64_t picH = maxY - minY;
  if (picW > kMaxLayerPixelsPerSide || picH > kMaxLayerPixelsPerSide || picW * picH > kMaxLayerPixels) {
    error = what + " with its tiles' offsets and sizes is " + std::to_string(picW) + " x " + std::to_string(picH) +
            " pixels, more than the " + std::to_string(kMaxLayerPixelsPerSide) + " per side the renderer takes";
    return false;
  }
  // The picture is made of nothing but the tiles' places, their rectangles and flips, and the
  // tile sets' pixels: a picture kept from an earlier start with the same digest is the same.
  PixelCache* kept = PixelCache::getInstance();
  const bool keep = kept->enabled() && size_t(picW) * size_t(picH) * 4 >= PixelCache::kMinBytes;
  PixelCache::Digest digest{};
  const std::string slot = "map layer " + info.name + " " + std::to_string(picW) + "x" + std::to_string(picH);
  if (keep) {
    PixelCache::Hasher hasher;
    hasher.addValue(picW), hasher.addValue(picH), hasher.addValue(minX), hasher.addValue(minY);
    std::vector<char> used(tilesets.size(), 0);
    for (const Placed& p : placed) {
      const TMXTilesetInfo& ts = tilesets[size_t(owner[p.cell])];
      const Rect r = ts.rectForGid(info.gids[p.cell] & TMX_GID_MASK);
      const int32_t place[] = {owner[p.cell], int32_t(r.origin.x), int32_t(r.origin.y), ts.tileWidth, ts.tileHeight,
                               int32_t(info.gids[p.cell] & ~TMX_GID_MASK), p.x, p.y};
      hasher.add(place, sizeof place);
      used[size_t(owner[p.cell])] = 1;
    }
    for (size_t i = 0; i < tilesets.size(); ++i) {
      if (!used[i]) continue;
      const Image& sheet = *tilesetImages[i];
      const int32_t size[] = {int32_t(i), sheet.width, sheet.height, sheet.stride};
      hasher.add(size, sizeof size);
      hasher.add(sheet.pixels.data(), sheet.pixels.size());
    }
    digest = hasher.finish();
  }
  Image picture;
  // The layer is built on the scene's thread, which waits for it: its checksum is summed on up
  // to four.
  if (!keep || !kept->load(slot, digest, picture, 4)) {
    picture = composePicture(info, tilesets, tilesetImages, owner, placed, picW, picH, minX, minY);
    if (picture.empty()) {
      error = what + ": out of memory for its picture";
      return false;
    }
    if (keep) kept->store(slot, digest, picture);
  }
  // The picture in node space (y up, origin at the layer's lower-left corner).
  pictureRect_ = ArtScale::toUnits(Rect(float(minX), float(ph - maxY), float(picW), float(picH)));
  // Cell by cell only when the picture is exactly the layer's cells.
  if (minX == 0 && minY == 0 && picW == pw && picH == ph) buildTileGrid(info, tilesets, owner, picture);
  texture_ = Texture2D::createWithImage(std::move(picture));
  if (!texture_) {
    error = what + ": could not make its texture";
    return false;
  }
  // The grid's picture is exactly its cells: opaque when every cell holds an opaque tile.
  if (grid_.columns > 0 && grid_.opaque) texture_->setOpaqueKnown(true);
  return true;
}

Image TMXLayer::composePicture(const TMXLayerInfo& info, const std::vector<TMXTilesetInfo>& tilesets,
                               const std::vector<const Image*>& tilesetImages, const std::vector<int>& owner,
                               const std::vector<Placed>& placed, int64_t picW, int64_t picH, int64_t minX,
                               int64_t minY) {
  Image picture = Image::make(int(picW), int(picH));
  if (picture.empty()) return picture;
  // Whether a tile is opaque, worked out once per tile id: (tileset << 32 | gid) -> opaque.
  std::unordered_map<uint64_t, bool> opaqueTiles;
  for (const Placed& p : placed) {
    const TMXTilesetInfo& ts = tilesets[size_t(owner[p.cell])];
    const Image& sheet = *tilesetImages[size_t(owner[p.cell])];
    const uint32_t gid = info.gids[p.cell] & TMX_GID_MASK;
    const Rect r = ts.rectForGid(gid);
    const int sx = int(r.origin.x), sy = int(r.origin.y);
    const uint64_t tileKey = (uint64_t(owner[p.cell]) << 32) | gid;
    auto known = opaqueTiles.find(tileKey);
    if (known == opaqueTiles.end()) {
      const bool inside = sx >= 0 && sy >= 0 && ts.tileWidth <= sheet.width - sx && ts.tileHeight <= sheet.height - sy;
      known = opaqueTiles.emplace(tileKey, inside && opaqueRect(sheet, sx, sy, ts.tileWidth, ts.tileHeight)).first;
    }
    blitTile(sheet, sx, sy, ts.tileWidth, ts.tileHeight, info.gids[p.cell], known->second, picture, int(p.x - minX),
             int(p.y - minY));
  }
  return picture;
}

void TMXLayer::buildTileGrid(const TMXLayerInfo& info, const std::vector<TMXTilesetInfo>& tilesets,
                             const std::vector<int>& owner, const Image& picture) {
  // A cell shows only its own tile when every tile used is exactly cell-sized (a diagonal
  // flip keeps a square tile in its cell); then one picture per distinct raw id describes it.
  constexpr size_t kMaxTiles = 1024;
  for (size_t i = 0; i < info.gids.size(); ++i) {
    if (owner[i] < 0) continue;
    const TMXTilesetInfo& ts = tilesets[size_t(owner[i])];
    if (ts.tileWidth != tileWidth_ || ts.tileHeight != tileHeight_ || ts.tileOffsetX != 0 || ts.tileOffsetY != 0)
      return;
    if ((info.gids[i] & TMX_FLIP_DIAGONAL) && tileWidth_ != tileHeight_) return;
  }
  TileGrid grid;
  grid.columns = width_;
  grid.rows = height_;
  grid.cellWidth = tileWidth_;
  grid.cellHeight = tileHeight_;
  grid.cells.assign(info.gids.size(), -1);
  grid.opaque = true;
  std::unordered_map<uint32_t, int32_t> index;  // raw id -> tile
  std::vector<RefPtr<Texture2D>> tiles;
  for (size_t i = 0; i < info.gids.size(); ++i) {
    if (owner[i] < 0) {
      grid.opaque = false;
      continue;
    }
    auto found = index.find(info.gids[i]);
    if (found == index.end()) {
      if (tiles.size() == kMaxTiles) return;
      Image tile = Image::make(tileWidth_, tileHeight_);
      if (tile.empty()) return;
      const size_t x = (i % size_t(width_)) * size_t(tileWidth_), y = (i / size_t(width_)) * size_t(tileHeight_);
      for (int row = 0; row < tileHeight_; ++row)
        std::memcpy(tile.pixels.data() + size_t(row) * size_t(tile.stride),
                    picture.pixels.data() + (y + size_t(row)) * size_t(picture.stride) + x * 4, size_t(tileWidth_) * 4);
      grid.opaque = grid.opaque && opaqueRect(tile, 0, 0, tileWidth_, tileHeight_);
      Texture2D* texture = Texture2D::createWithImage(std::move(tile));
      if (!texture) return;
      tiles.emplace_back(texture);
      found = index.emplace(info.gids[i], int32_t(tiles.size() - 1)).first;
    }
    grid.cells[i] = found->second;
  }
  for (const RefPtr<Texture2D>& t : tiles) grid.tiles.push_back(t.get());
  grid_ = std::move(grid);
  tileTextures_ = std::move(tiles);
}

uint32_t TMXLayer::getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags) const {
  if (flags) *flags = 0;
  if (!(tileCoordinate.x >= 0.f && tileCoordinate.y >= 0.f)) return 0;
  if (tileCoordinate.x >= float(width_) || tileCoordinate.y >= float(height_)) return 0;
  const uint32_t raw = gids_[size_t(tileCoordinate.y) * size_t(width_) + size_t(tileCoordinate.x)];
  if (flags) *flags = raw & ~TMX_GID_MASK;
  return raw & TMX_GID_MASK;
}

void TMXLayer::draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
  if (!texture_) return;
  const Color3B& tint = getColor();
  if (grid_.columns > 0 && tint.r == 255 && tint.g == 255 && tint.b == 255) {
    renderer.drawTileGrid(*texture_, grid_, pictureRect_, nodeToWorld, opacity);
    return;
  }
  const Image& img = texture_->getImage();
  renderer.drawTexture(*texture_, Rect(0.f, 0.f, float(img.width), float(img.height)), false, pictureRect_,
                       nodeToWorld, opacity, getColor());
}

}  // namespace engine
