// GlRenderer's tile layers: an atlas of a layer's tiles and a texture of its cells, made once
// per version of the layer, and one quad over the cells a frame shows, drawn in one call by the
// tile program (which looks each pixel's tile up in the cell texture).
#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gfx/Texture2D.h"
#include "engine/render/gl/GlRendererImpl.h"

namespace engine {

using namespace gl_detail;

GlRenderer::Impl::TileLayer* GlRenderer::Impl::tileLayer(const DrawCommand& c) {
  const TileGrid& grid = *c.grid;
  const uint64_t version = c.texture->getVersion();
  auto found = tileLayers.find(version);
  if (found != tileLayers.end()) {
    if (std::memcmp(&found->second.dest, &c.localDest, sizeof(Rect)) == 0) return &found->second;
    freeLayer(found->second);
    boundTexture = ~0u;
    tileLayers.erase(found);
  }
  const int cw = grid.cellWidth, ch = grid.cellHeight, n = int(grid.tiles.size());
  if (cw <= 0 || ch <= 0 || n <= 0 || grid.columns <= 0 || grid.rows <= 0 ||
      grid.cells.size() != size_t(grid.columns) * size_t(grid.rows))
    return nullptr;
  for (const Texture2D* tile : grid.tiles)
    if (tile && (tile->getPixelsWide() != cw || tile->getPixelsHigh() != ch)) return nullptr;
  const int across = int(std::ceil(std::sqrt(double(n))));
  const int down = (n + across - 1) / across;
  const int aw = across * (cw + 2), ah = down * (ch + 2);
  // The cell texture names a tile by a byte each for its column and row in the atlas.
  if (aw > maxTextureSize || ah > maxTextureSize || across > 256 || down > 256 || grid.columns > maxTextureSize ||
      grid.rows > maxTextureSize)
    return nullptr;
  std::vector<uint32_t> atlas(size_t(aw) * size_t(ah), 0);
  for (int t = 0; t < n; ++t) {
    const Texture2D* tile = grid.tiles[size_t(t)];
    if (!tile) continue;
    const Image& img = tile->getImage();
    const int ox = (t % across) * (cw + 2), oy = (t / across) * (ch + 2);
    for (int y = -1; y <= ch; ++y) {
      const int sy = std::clamp(y, 0, ch - 1);
      const uint8_t* src = img.pixels.data() + size_t(sy) * size_t(img.stride);
      uint32_t* dst = atlas.data() + size_t(oy + 1 + y) * size_t(aw) + size_t(ox);
      dst[0] = loadPixel(src);
      std::memcpy(dst + 1, src, size_t(cw) * 4);
      dst[cw + 1] = loadPixel(src + size_t(cw - 1) * 4);
    }
  }
  // Each cell's tile as its place in the atlas (column, row); alpha 0 where it has none.
  std::vector<uint8_t> cells(size_t(grid.columns) * size_t(grid.rows) * 4, 0);
  bool anyTile = false;
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const int32_t t = grid.cells[i];
    if (t < 0 || t >= n || !grid.tiles[size_t(t)]) continue;
    cells[4 * i] = uint8_t(t % across), cells[4 * i + 1] = uint8_t(t / across), cells[4 * i + 3] = 255;
    anyTile = true;
  }
  TileLayer layer;
  layer.anyTile = anyTile;
  layer.rows = grid.rows, layer.columns = grid.columns;
  layer.tileW = cw, layer.tileH = ch, layer.atlasW = aw, layer.atlasH = ah;
  layer.dest = c.localDest;
  auto texture = [&](GLuint& id, int w, int h, GLint filter, const void* pixels) {
    glGenTextures(1, &id);
    bindTexture(id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    stats.textureBytes += size_t(w) * size_t(h) * 4;
  };
  texture(layer.atlas, aw, ah, GL_LINEAR, atlas.data());
  texture(layer.cells, grid.columns, grid.rows, GL_NEAREST, cells.data());
  layer.bytes = atlas.size() * 4 + cells.size();
  return &tileLayers.emplace(version, layer).first->second;
}

void GlRenderer::Impl::drawTileGrid(const DrawCommand& c) {
  const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
  if (!drawable(full)) return;
  flush();  // the layer may be made again: no queued batch may hold the old one
  TileLayer* layer = tileLayer(c);
  if (!layer) {
    drawTexture(c);
    return;
  }
  if (!layer->anyTile) return;
  // The cells the frame shows: its corners taken back into the layer's node space.
  int r0 = 0, r1 = layer->rows, c0 = 0, c1 = layer->columns;
  AffineTransform back;
  const Rect& d = c.localDest;
  const double cellW = double(d.size.width) / layer->columns, cellH = double(d.size.height) / layer->rows;
  if (invert(full, back) && d.size.width > 0 && d.size.height > 0) {
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (const Vec2& corner : {Vec2(0, 0), Vec2(float(width), 0), Vec2(0, float(height)), Vec2(float(width), float(height))}) {
      const Vec2 p = back.apply(corner);
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    c0 = int(std::clamp(std::floor((double(x0) - d.getMinX()) / cellW), 0.0, double(layer->columns)));
    c1 = int(std::clamp(std::ceil((double(x1) - d.getMinX()) / cellW), 0.0, double(layer->columns)));
    r0 = int(std::clamp(std::floor((double(d.getMaxY()) - y1) / cellH), 0.0, double(layer->rows)));  // rows run down
    r1 = int(std::clamp(std::ceil((double(d.getMaxY()) - y0) / cellH), 0.0, double(layer->rows)));
  }
  if (r0 >= r1 || c0 >= c1) return;
  // The quad over those cells in frame pixels, its texture coordinates counting cells; the
  // layer's opacity in its colour.
  const float x0 = float(d.getMinX() + c0 * cellW), x1 = float(d.getMinX() + c1 * cellW);
  const float yTop = float(d.getMaxY() - r0 * cellH), yBottom = float(d.getMaxY() - r1 * cellH);
  const float u0 = float(c0), u1 = float(c1), v0 = float(r0), v1 = float(r1);
  const Vec2 corners[4] = {full.apply(Vec2(x0, yBottom)), full.apply(Vec2(x1, yBottom)), full.apply(Vec2(x1, yTop)),
                           full.apply(Vec2(x0, yTop))};
  const float uv[4][2] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
  const uint8_t o = c.opacity;
  const uint16_t base = begin(4);
  for (int i = 0; i < 4; ++i) vertices.push_back({corners[i].x, corners[i].y, uv[i][0], uv[i][1], 0, 0, 0, 0, o, o, o, o});
  // An opaque layer drawn whole needs no blending.
  quadIndices(placeTiles(*layer, c.grid->opaque && o == 255, base), base);
}

void GlRenderer::Impl::drawTiles(const Batch& batch, GLsizei count, size_t offset) {
  const TileLayer& layer = *batch.tiles;
  glUseProgram(tileProgram);
  float rows[6];
  clipRows(AffineTransform::identity(), rows, rows + 3);
  if (std::memcmp(rows, tileRows, sizeof rows) != 0) {
    std::memcpy(tileRows, rows, sizeof rows);
    glUniform3fv(tRow0, 1, rows);
    glUniform3fv(tRow1, 1, rows + 3);
    stats.stateChanges += 2;
  }
  const float swapValue = offscreen ? 1.f : 0.f;
  if (tileSwap != swapValue) {
    tileSwap = swapValue;
    glUniform1f(tSwap, swapValue);
    ++stats.stateChanges;
  }
  glUniform2f(tGrid, float(layer.columns), float(layer.rows));
  glUniform2f(tTile, float(layer.tileW), float(layer.tileH));
  glUniform2f(tAtlas, float(layer.atlasW), float(layer.atlasH));
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, layer.cells);
  glActiveTexture(GL_TEXTURE0);
  bindTexture(layer.atlas);
  if (batch.opaque) glDisable(GL_BLEND);
  glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(offset * sizeof(uint16_t)));
  if (batch.opaque) glEnable(GL_BLEND);
  glUseProgram(program);
  stats.stateChanges += 6 + (batch.opaque ? 2 : 0);
}

}  // namespace engine
