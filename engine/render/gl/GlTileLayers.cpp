// GlRenderer's tile layers: the static buffer of a layer's runs of equal cells over an atlas of
// its tiles, and drawing the runs a frame shows in one call.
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
    boundTexture = boundBuffer = ~0u;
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
  if (aw > maxTextureSize || ah > maxTextureSize) return nullptr;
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
  const Rect& d = c.localDest;
  const float pw = float(grid.columns * cw), ph = float(grid.rows * ch);
  std::vector<Vertex> verts;
  TileLayer layer;
  layer.runs.resize(size_t(grid.rows));
  layer.half[0] = 0.5f / float(cw), layer.half[1] = 0.5f / float(ch);
  for (int r = 0; r < grid.rows; ++r) {
    for (int col = 0; col < grid.columns;) {
      const int32_t t = grid.cells[size_t(r) * size_t(grid.columns) + size_t(col)];
      int end = col + 1;
      while (end < grid.columns && grid.cells[size_t(r) * size_t(grid.columns) + size_t(end)] == t) ++end;
      if (t < 0 || t >= n || !grid.tiles[size_t(t)]) {
        col = end;
        continue;
      }
      if (verts.size() + 4 > 65535) return nullptr;
      layer.runs[size_t(r)].push_back({col, end, int32_t(verts.size())});
      const float x0 = d.getMinX() + col * cw / pw * d.size.width, x1 = d.getMinX() + end * cw / pw * d.size.width;
      const float yTop = d.getMaxY() - r * ch / ph * d.size.height;
      const float yBottom = d.getMaxY() - (r + 1) * ch / ph * d.size.height;
      const float ax = float((t % across) * (cw + 2) + 1), ay = float((t / across) * (ch + 2) + 1);
      const float k0 = ax / aw, k1 = ay / ah, k2 = float(cw) / aw, k3 = float(ch) / ah;  // the tile in the atlas
      const float length = float(end - col);
      verts.push_back({x0, yBottom, 0, 1, k0, k1, k2, k3, 255, 255, 255, 255});
      verts.push_back({x1, yBottom, length, 1, k0, k1, k2, k3, 255, 255, 255, 255});
      verts.push_back({x1, yTop, length, 0, k0, k1, k2, k3, 255, 255, 255, 255});
      verts.push_back({x0, yTop, 0, 0, k0, k1, k2, k3, 255, 255, 255, 255});
      col = end;
    }
  }
  layer.rows = grid.rows, layer.columns = grid.columns;
  layer.dest = d;
  layer.indices = GLsizei(verts.size() / 4 * 6);
  glGenTextures(1, &layer.atlas);
  bindTexture(layer.atlas);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, aw, ah, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
  stats.textureBytes += atlas.size() * 4;
  glGenBuffers(1, &layer.vbo);
  glGenBuffers(1, &layer.ibo);
  boundBuffer = ~0u;
  bindBuffers(layer.vbo, layer.ibo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Vertex)), verts.data(), GL_STATIC_DRAW);
  stats.vertexBytes += verts.size() * sizeof(Vertex);
  layer.bytes = atlas.size() * 4;
  return &tileLayers.emplace(version, layer).first->second;
}

void GlRenderer::Impl::drawTileGrid(const DrawCommand& c) {
  const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
  if (!drawable(full)) return;
  flush();
  TileLayer* layer = tileLayer(c);
  if (!layer) {
    drawTexture(c);
    return;
  }
  if (layer->indices == 0) return;
  // The layer's opacity: the static vertices are white, so the fade goes through the vertex
  // attribute's constant value instead of the array.
  bindBuffers(layer->vbo, layer->ibo);
  bindTexture(layer->atlas);
  if (c.opacity != 255) {
    glDisableVertexAttribArray(3);
    const float o = c.opacity / 255.f;
    glVertexAttrib4f(3, o, o, o, o);
    stats.stateChanges += 2;
  }
  // The cells the frame shows: its corners taken back into the layer's node space.
  int r0 = 0, r1 = layer->rows, c0 = 0, c1 = layer->columns;
  AffineTransform back;
  const Rect& d = c.localDest;
  if (invert(full, back) && d.size.width > 0 && d.size.height > 0) {
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (const Vec2& corner : {Vec2(0, 0), Vec2(float(width), 0), Vec2(0, float(height)), Vec2(float(width), float(height))}) {
      const Vec2 p = back.apply(corner);
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const double cellW = double(d.size.width) / layer->columns, cellH = double(d.size.height) / layer->rows;
    c0 = int(std::clamp(std::floor((double(x0) - d.getMinX()) / cellW), 0.0, double(layer->columns)));
    c1 = int(std::clamp(std::ceil((double(x1) - d.getMinX()) / cellW), 0.0, double(layer->columns)));
    r0 = int(std::clamp(std::floor((double(d.getMaxY()) - y1) / cellH), 0.0, double(layer->rows)));  // rows run down
    r1 = int(std::clamp(std::ceil((double(d.getMaxY()) - y0) / cellH), 0.0, double(layer->rows)));
  }
  bindBuffers(layer->vbo, layer->ibo);
  const int range[4] = {r0, r1, c0, c1};
  if (std::memcmp(range, layer->shown, sizeof range) != 0) {
    // Another cell range on the frame (the layer moved by a cell or more): its indices.
    tileIndices.clear();
    for (int r = r0; r < r1; ++r)
      for (const TileLayer::Run& run : layer->runs[size_t(r)]) {
        if (run.to <= c0 || run.from >= c1) continue;
        const uint16_t base = uint16_t(run.vertex);
        const uint16_t q[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
        tileIndices.insert(tileIndices.end(), q, q + 6);
      }
    const size_t bytes = tileIndices.size() * sizeof(uint16_t);
    if (bytes) glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes), tileIndices.data(), GL_DYNAMIC_DRAW);
    stats.vertexBytes += bytes;
    std::memcpy(layer->shown, range, sizeof range);
    layer->shownIndices = GLsizei(tileIndices.size());
  }
  if (layer->shownIndices > 0) {
    setTransform(full);
    glUniform1f(uRepeat, 1.f);
    glUniform2f(uHalf, layer->half[0], layer->half[1]);
    glDrawElements(GL_TRIANGLES, layer->shownIndices, GL_UNSIGNED_SHORT, nullptr);
    if (tracing) traceDraw(layer->atlas, command, command, layer->shownIndices);
    glUniform1f(uRepeat, 0.f);
    stats.stateChanges += 3;
    ++stats.drawCalls;
  }
  if (c.opacity != 255) {
    glEnableVertexAttribArray(3);
    ++stats.stateChanges;
  }
  setTransform(AffineTransform::identity());
}

}  // namespace engine
