// GlRenderer's batches: the draws queued between two changes of GL state, grouped by texture
// where drawing order allows, and drawn from one upload of their vertices and indices.
#include <GLES2/gl2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/gl/GlRendererImpl.h"

namespace engine {

namespace {

// How far back a draw looks for a batch of its texture, and how many queued draws it tests
// for overlap on the way: a frame of many overlapping pictures stays cheap to queue.
constexpr size_t kLookBack = 16;
constexpr size_t kOverlapTests = 512;
// Vertices are indexed with 16 bits.
constexpr size_t kMaxVertices = 65000;

}  // namespace

void GlRenderer::Impl::flush() {
  if (batchCount == 0) return;
  bindBuffers(streamVbo, streamIbo);
  allIndices.clear();
  for (size_t b = 0; b < batchCount; ++b)
    allIndices.insert(allIndices.end(), batches[b].indices.begin(), batches[b].indices.end());
  const size_t vbytes = vertices.size() * sizeof(Vertex), ibytes = allIndices.size() * sizeof(uint16_t);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbytes), vertices.data(), GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ibytes), allIndices.data(), GL_STREAM_DRAW);
  stats.vertexBytes += vbytes + ibytes;
  size_t offset = 0;
  for (size_t b = 0; b < batchCount; ++b) {
    Batch& batch = batches[b];
    const GLsizei count = GLsizei(batch.indices.size());
    if (count > 0) {
      if (batch.tiles) {
        drawTiles(batch, count, offset);
      } else {
        if (batch.texture) bindTexture(batch.texture);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, reinterpret_cast<void*>(offset * sizeof(uint16_t)));
      }
      ++stats.drawCalls;
      if (tracing) traceDraw(batch.texture, batch.firstCommand, batch.lastCommand, count);
    }
    offset += size_t(count);
    batch.indices.clear();
    batch.boxes.clear();
    batch.tiles = nullptr;
  }
  vertices.clear();
  batchCount = 0;
}

void GlRenderer::Impl::traceDraw(GLuint texture, size_t first, size_t last, GLsizei indexCount) {
  GlRenderer::Draw d;
  if (!texture) d.source = "shapes";
  else if (texture == fadeTexture) d.source = "fade";
  for (const auto& entry : textures)
    if (texture && entry.second.id == texture) d.source = entry.second.source;
  for (const auto& entry : tileLayers)
    if (texture && entry.second.atlas == texture) d.source = "tiles";
  if (d.source.empty()) d.source = "text page " + std::to_string(texture);
  if (stencilPass) d.source = "stencil: " + d.source;
  d.firstCommand = first, d.lastCommand = last;
  d.triangles = indexCount / 3;
  draws.push_back(std::move(d));
}

uint16_t GlRenderer::Impl::begin(size_t n) {
  if (vertices.size() + n > kMaxVertices) flush();
  return uint16_t(vertices.size());
}

GlRenderer::Impl::Box GlRenderer::Impl::boundsOf(uint16_t first) const {
  Box box{vertices[first].x, vertices[first].y, vertices[first].x, vertices[first].y};
  for (size_t i = first + 1; i < vertices.size(); ++i) {
    box.x0 = std::min(box.x0, vertices[i].x), box.x1 = std::max(box.x1, vertices[i].x);
    box.y0 = std::min(box.y0, vertices[i].y), box.y1 = std::max(box.y1, vertices[i].y);
  }
  // Pixels a triangle covers have their centres inside its bounds; a margin keeps rounding
  // from letting two draws that share an edge pass as apart.
  constexpr float kMargin = 1.f / 16;
  box.x0 -= kMargin, box.y0 -= kMargin, box.x1 += kMargin, box.y1 += kMargin;
  return box;
}

GlRenderer::Impl::Batch& GlRenderer::Impl::newBatch(const Box& box) {
  if (batches.size() == batchCount) batches.emplace_back();
  Batch& fresh = batches[batchCount++];
  fresh.texture = 0;
  fresh.tiles = nullptr;
  fresh.opaque = false;
  fresh.bounds = box;
  fresh.firstCommand = command;
  return fresh;
}

std::vector<uint16_t>& GlRenderer::Impl::placeTiles(const TileLayer& layer, bool opaque, uint16_t first) {
  const Box box = boundsOf(first);
  Batch& batch = newBatch(box);
  batch.tiles = &layer;
  batch.texture = layer.atlas;
  batch.opaque = opaque;
  batch.lastCommand = command;
  batch.boxes.push_back(box);
  return batch.indices;
}

std::vector<uint16_t>& GlRenderer::Impl::place(GLuint texture, uint16_t first) {
  const Box box = boundsOf(first);
  auto fits = [texture](const Batch& b) { return !b.tiles && (!texture || !b.texture || b.texture == texture); };
  size_t chosen = batchCount;  // none yet: a new batch at the end
  if (batchCount > 0 && fits(batches[batchCount - 1])) {
    chosen = batchCount - 1;
  } else if (batchCount > 1) {
    // Back through the batches after which it would be drawn; each must not meet it.
    size_t tests = 0;
    for (size_t b = batchCount; b-- > 0 && batchCount - b <= kLookBack;) {
      const Batch& passed = batches[b];
      if (b + 1 < batchCount && fits(passed)) {
        chosen = b;
        break;
      }
      if (!passed.bounds.meets(box)) continue;
      bool meets = false;
      for (const Box& other : passed.boxes) {
        if (++tests > kOverlapTests || other.meets(box)) {
          meets = true;
          break;
        }
      }
      if (meets) break;
    }
  }
  if (chosen == batchCount) newBatch(box);
  Batch& batch = batches[chosen];
  if (texture) batch.texture = texture;
  batch.lastCommand = command;
  batch.boxes.push_back(box);
  batch.bounds = Box{std::min(batch.bounds.x0, box.x0), std::min(batch.bounds.y0, box.y0),
                     std::max(batch.bounds.x1, box.x1), std::max(batch.bounds.y1, box.y1)};
  return batch.indices;
}

void GlRenderer::Impl::quadIndices(std::vector<uint16_t>& into, uint16_t base) {
  const uint16_t q[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
  into.insert(into.end(), q, q + 6);
}

}  // namespace engine
