// GlRenderer::Impl: the GL renderer's state and its parts, shared by its sources:
// GlRenderer.cpp (GL state, frames, clips, fades and the public calls), GlBatches.cpp (the
// batches), GlTileLayers.cpp (tile layers) and GlDraws.cpp (pictures, shapes and text).
// Internal to engine/render/gl.
#pragma once

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/render/FrameRecord.h"
#include "engine/render/FrameRecorder.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/GlTextCache.h"

namespace engine {

class Texture2D;

namespace gl_detail {

struct Vertex {
  float x, y, u, v;
  float c0, c1, c2, c3;  // texture clamp (u0, v0, u1, v1); c0 < 0: untextured
  uint8_t r, g, b, a;    // premultiplied
};

inline bool finite(const AffineTransform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.tx) && std::isfinite(t.ty);
}

inline bool drawable(const AffineTransform& t) {
  return finite(t) && std::fabs(static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c) > 1e-12;
}

inline bool invert(const AffineTransform& t, AffineTransform& out) {
  const double det = double(t.a) * t.d - double(t.b) * t.c;
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return false;
  const double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
  out = AffineTransform{float(a), float(b), float(c), float(d), float(-(a * t.tx + c * t.ty)), float(-(b * t.tx + d * t.ty))};
  return true;
}

inline float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }
inline uint8_t byteOf(float v) { return uint8_t(std::lround(clamp01(v) * 255.f)); }

}  // namespace gl_detail

struct GlRenderer::Impl {
  using Vertex = gl_detail::Vertex;
  GLuint program = 0;
  GLint uRow0 = -1, uRow1 = -1, uCut = -1, uSwap = -1, uTexture = -1;
  GLuint tileProgram = 0;  // tile layers
  GLint tRow0 = -1, tRow1 = -1, tSwap = -1, tGrid = -1, tTile = -1, tAtlas = -1;
  GLuint streamVbo = 0, streamIbo = 0;
  GlRenderer::Stats stats;
  bool tracing = false;
  std::vector<GlRenderer::Draw> draws;
  size_t command = 0;  // the command being replayed
  FrameRecorder recorder;
  FrameRecord record, lastRecord;
  uint64_t lastStamp = 0;
  bool invalidated = true;
  bool abandoned = false;  // the context is gone: nothing to free

  // Pictures on the GPU by version of their pixels; retired versions are freed at the next frame.
  struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    size_t bytes = 0;
    std::string source;  // the picture's path, for traces
  };
  std::unordered_map<uint64_t, GpuTexture> textures;
  struct TileLayer {
    GLuint atlas = 0, cells = 0;
    bool anyTile = false;
    int rows = 0, columns = 0;
    int tileW = 0, tileH = 0, atlasW = 0, atlasH = 0;
    Rect dest;
    size_t bytes = 0;
  };
  std::unordered_map<uint64_t, TileLayer> tileLayers;  // by the layer picture's version
  std::mutex retiredMutex;
  std::vector<uint64_t> retired;
  GlTextCache text;
  GLint maxTextureSize = 2048;
  std::unordered_set<uint64_t> tooLarge;  // versions of pictures too large to upload, said once

  // The frame being drawn.
  int width = 0, height = 0;
  AffineTransform worldToPixel;
  bool offscreen = false;  // orientation and byte order of the framebuffer drawn into
  GLuint lastFramebuffer = ~0u;
  int originX = 0, originY = 0;  // where the frame lies in the target framebuffer (GL's bottom-left)
  GLuint targetFramebuffer = 0;
  GLuint frameFbo = 0, frameTexture = 0, frameStencil = 0;
  int frameW = 0, frameH = 0;
  GLuint fadeFbo = 0, fadeTexture = 0, fadeStencil = 0;
  int fadeW = 0, fadeH = 0;
  int depth = 0;            // stencil level the content draws at
  bool stencilPass = false;  // drawing a stencil's coverage
  bool coverageOnly = false;  // ... with no alpha threshold: every shape and picture rectangle counts
  bool fading = false;

  // Each text command's quad in this frame and the last, by command index (texture 0: none).
  struct TextDraw {
    GLuint texture = 0;
    Vertex quad[4];
  };
  std::vector<TextDraw> textDraws, lastTextDraws;
  uint64_t lastTextGeneration = 0;
  bool headerUnchanged = false;  // the viewport and background are the last frame's

  // The batches waiting to be drawn, in drawing order, over one array of vertices (pixel
  // coordinates, drawn with the identity transform and the same state). A picture joins the
  // latest batch of its texture when it overlaps nothing queued in the batches after that one:
  // drawn earlier than its place in the record, it still covers no pixel that something drawn
  // between would have covered, so the frame's pixels are the same (see place()).
  struct Box {
    float x0, y0, x1, y1;
    bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  };
  struct Batch {
    GLuint texture = 0;  // 0: untextured so far (takes the first texture that joins it)
    std::vector<uint16_t> indices;
    std::vector<Box> boxes;  // what each draw covers, for the overlap test
    Box bounds;
    size_t firstCommand = 0, lastCommand = 0;
    // A tile layer's quad, drawn with the tile program; it takes no other draw. Valid until the
    // next flush (a layer is made or replaced only after one).
    const TileLayer* tiles = nullptr;
    bool opaque = false;  // ... drawn without blending
  };
  std::vector<Vertex> vertices;
  std::vector<Batch> batches;  // [0, batchCount) in use; the rest keep their storage
  size_t batchCount = 0;
  std::vector<uint16_t> allIndices;  // the batches' indices sent as one buffer
  // GL state as last set, so unchanged state costs nothing.
  GLuint boundTexture = ~0u;
  GLuint boundBuffer = ~0u;
  float row0[3] = {0, 0, 0}, row1[3] = {0, 0, 0};
  float cut = -2.f, swap = -1.f;
  float tileRows[6] = {0, 0, 0, 0, 0, 0}, tileSwap = -1.f;  // the tile program's

  static void onRetire(void* owner, uint64_t version);

  GLuint link(const char* fragmentSource);
  void init();

  void destroy();

  void freeLayer(TileLayer& layer);

  void freeRetired();

  size_t heldBytes() const;

  // --- state, counted ---
  void bindTexture(GLuint id);
  void bindBuffers(GLuint vbo, GLuint ibo);
  // Node (or pixel, with the identity) coordinates to clip space through `toPixel`.
  void setTransform(const AffineTransform& toPixel);
  // The two rows of the matrix that takes `toPixel`'s coordinates to clip space.
  void clipRows(const AffineTransform& toPixel, float r0[3], float r1[3]) const;
  void setCut(float value);
  void setSwap(bool on);

  // --- the batch ---
  void flush();
  void traceDraw(GLuint texture, size_t first, size_t last, GLsizei indexCount);
  // Room for `n` more vertices; returns the index of the first. Push them, then place() them.
  uint16_t begin(size_t n);
  // The pixel bounds of the vertices pushed since `first`, with a margin.
  Box boundsOf(uint16_t first) const;
  Batch& newBatch(const Box& box);
  // The batch that draws the vertices pushed since `first` with `texture` (0: untextured, fits
  // any batch): its indices, for the caller to push the triangles into.
  std::vector<uint16_t>& place(GLuint texture, uint16_t first);
  // A batch of its own for a tile layer's quad, pushed since `first`.
  std::vector<uint16_t>& placeTiles(const TileLayer& layer, bool opaque, uint16_t first);
  void drawTiles(const Batch& batch, GLsizei count, size_t offset);
  static void quadIndices(std::vector<uint16_t>& into, uint16_t base);
  Vertex solid(const Vec2& p, const uint8_t rgba[4]) const;
  // Premultiplied colour bytes of a shape's colour at `opacity` (white while drawing coverage).
  void shapeColour(const Color4F& c, uint8_t opacity, uint8_t out[4]) const;
  bool offFrame(const Vec2* p, int n) const;

  const GpuTexture* upload(const Texture2D& texture);

  // --- framebuffers ---
  // A colour texture with a stencil buffer of w × h; false when GL refuses it.
  bool ensureFramebuffer(GLuint& fbo, GLuint& colour, GLuint& stencil, int& fw, int& fh, int w, int h);

  // --- the frame ---
  void drawFrame(const Viewport& viewport, Color4B background, GLuint framebuffer, bool offscreenTarget);

  void replay(const FrameRecord& r, size_t from, size_t to);

  // Pixels of the frame as an untextured quad (stencil levels over the whole frame).
  void frameQuad(const Rect& px);

  void stencilState(GLenum func, int ref, GLenum pass);

  size_t replayClip(const FrameRecord& r, size_t at);

  size_t replayFade(const FrameRecord& r, size_t at);

  void drawTexture(const DrawCommand& c);

  // The layer's GPU side: an atlas of its tiles (each with a one-pixel border of its own edge
  // pixels) and a texture of its cells' tiles.
  TileLayer* tileLayer(const DrawCommand& c);

  void drawTileGrid(const DrawCommand& c);

  void fillPolygon(const DrawCommand& c, const Vec2* points);

  void fillCircle(const DrawCommand& c);

  void fillRect(const DrawCommand& c);

  // A text whose command is byte for byte the one at its place in the last frame (same style,
  // string, box, transform, opacity, and the same viewport) is drawn from the quad it had then,
  // without laying it out or looking its raster up again.
  bool sameAsLastFrame(size_t index) const;

  void drawText(const DrawCommand& c, const FrameRecord::Text& t, size_t index);

  // Records the frame; false when it equals the last one drawn into `stamp`'s target.
  bool recordChanged(Node* root, const Viewport& viewport, Color4B background, bool sameTarget);
  void beginStats();
  void endRecord();
};

}  // namespace engine
