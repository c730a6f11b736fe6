// GlRenderer: the OpenGL ES 2.0 renderer. Replays the frame record that FrameRecorder makes (the
// same walk and draw calls as the cairo renderer) with GL:
// - pictures as textured quads, tinted, faded and rotated through the vertex colour and
//   position, batched by texture: a picture joins the latest batch of its texture when it
//   overlaps nothing queued after that batch (so drawing it earlier changes no pixel), else it
//   starts a batch; shapes join the latest batch (they need no texture). The batches between two
//   changes of GL state are sent as one vertex and one index upload. Sampling is bilinear and clamped to the
//   sheet region, so no neighbouring picture bleeds in (as the cairo renderer's padded edges).
//   A texture is uploaded once per version of its pixels and freed when that version retires;
// - a tile layer as an atlas of its few tiles and a texture naming each cell's tile, made
//   again only when the layer's pixels change; a frame draws one quad over the cells it shows,
//   whose fragments look their tile up (a quad per run of cells cost llvmpipe's triangle setup
//   several times more on the calling thread);
// - clipping nodes through the stencil buffer: a stencil raises the level inside it, the
//   content draws where the level is its depth, and the stencil lowers it again afterwards, so
//   clips nest (up to 255 deep); an alpha threshold discards the stencil's fragments at or below
//   it, an inverted clip raises everything and lowers the stencil's inside;
// - DrawNode polygons (convex ones as fans, other simple ones cut into ears; an outline that
//   crosses itself as a fan from its first corner), borders and circles as triangles;
// - text laid out by the shared pango layout and rasterised at its scale into atlas pages
//   (GlTextCache), budgeted in bytes, least recently used pages evicted;
// - premultiplied alpha throughout (ONE, ONE_MINUS_SRC_ALPHA), as cairo's OVER;
// - a cross-faded scene drawn whole into a framebuffer object and then painted faded.
// Differences from the cairo renderer: shape and stencil edges are not antialiased; text and
// moving pictures are not snapped or pre-scaled (none is needed); tile cell edges sample their
// own tile rather than the neighbouring cell.
//
// A current GL context (ES 2 or later) is needed on the calling thread from construction to
// destruction. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/gfx/Image.h"
#include "engine/render/Viewport.h"

namespace engine {

class Node;

class GlRenderer {
 public:
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws the frame into the framebuffer bound now (the window's, or a host's GLSurfaceView),
  // viewport.width × viewport.height pixels, y down from its top as a window shows it. Always
  // draws: a window's back buffer holds nothing after a swap (see frameUnchanged).
  // (x, y): the frame's bottom-left corner in the framebuffer, in GL's pixels (y up), for a
  // frame that fills only part of a window; the rest is left as it is.
  void renderToFramebuffer(Node* root, const Viewport& viewport, Color4B background, int x = 0, int y = 0);
  // Whether the frame would be the one drawn last (a window that showed it need neither draw nor
  // swap); false after invalidate().
  bool frameUnchanged(Node* root, const Viewport& viewport, Color4B background);
  // The framebuffer's pixels (x, y) .. (x + width, y + height), GL's bottom-left origin, as an
  // Image (rows top down, the engine's byte order): a screenshot of what was just drawn, read
  // before the buffers are swapped.
  void readFramebuffer(int x, int y, int width, int height, Image& out);
  // Draws the frame into an offscreen framebuffer and reads it back into `target` (resized to
  // the viewport) with glReadPixels. As CairoRenderer::render, an unchanged frame drawn into
  // the same target is skipped (lastStats().frameChanged false).
  void render(Node* root, const Viewport& viewport, Image& target, Color4B background = Color4B(0, 0, 0, 255));
  // Draws into the offscreen framebuffer without reading it back (benchmarks: the submission
  // alone); finish() waits for the GPU.
  void renderOffscreen(Node* root, const Viewport& viewport, Color4B background);
  void finish();
  void invalidate();

  // What the last frame cost. State changes: texture binds, buffer binds, uniform updates,
  // blend, colour-mask and stencil state. Bytes: texture pixels and vertices (and indices) sent.
  struct Stats {
    int nodesVisited = 0;
    int drawCalls = 0;
    int stateChanges = 0;
    size_t textureBytes = 0;
    size_t vertexBytes = 0;
    int masks = 0;
    size_t textureBytesHeld = 0;  // GPU copies of pictures, tile atlases and text pages
    size_t textBytesHeld = 0;     // of which text pages
    bool frameChanged = true;
  };
  // One draw call of the last frame, while tracing: what it drew from (a picture's path, "text
  // page", "tiles", "fade", "shapes" for an untextured batch, "stencil" for coverage), the
  // draw commands it covered (first, last) and its triangles.
  struct Draw {
    std::string source;
    size_t firstCommand = 0, lastCommand = 0;
    int triangles = 0;
  };
  // Tracing costs a string per draw call: for benchmarks and tests that ask what broke a batch.
  void setTracing(bool on);
  const std::vector<Draw>& lastDraws() const;
  const Stats& lastStats() const;
  // The context this renderer's GL objects live in is gone: the destructor frees nothing.
  void abandon();
  // The text pages' byte budget (default 16 MiB); least recently used pages go first.
  void setTextBudget(size_t bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
