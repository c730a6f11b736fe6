// GlTextCache: texts rasterised for the GL renderer, packed into atlas pages (textures of
// kPageSize² pixels, shelf by shelf). A text is laid out by the shared pango layout
// (TextLayout) and rasterised as white coverage at the scale and sub-pixel offset it is drawn
// at (offsets on a quarter-pixel grid), so the renderer colours it through the vertex colour
// and one raster serves every colour. A text too large for a page gets a page of its own.
// Budget: the pages' bytes. When a text finds no room, a new page is made while the budget
// allows; otherwise the least recently used page not drawn from in this frame is emptied and
// reused. Pages beyond the budget (a frame that needed them all) are freed at the end of the
// next frame that leaves them unused.
// Needs the renderer's current GL context. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Types.h"
#include "engine/render/Renderer.h"

namespace engine {

class GlTextCache {
 public:
  static constexpr int kPageSize = 1024;

  // Where a text's raster is: the page texture, its texture coordinates (0..1, v down) and the
  // raster's corners in the layout's own units (x right, y down from the layout's top-left).
  struct Placement {
    unsigned texture = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int pageWidth = 0, pageHeight = 0;
  };

  GlTextCache() = default;
  ~GlTextCache();
  GlTextCache(const GlTextCache&) = delete;
  GlTextCache& operator=(const GlTextCache&) = delete;

  void setBudget(size_t bytes) { budget_ = bytes; }
  // The context is gone: forget the pages without freeing them.
  void abandon() {
    for (Page& page : pages_) page.texture = 0;
  }
  void beginFrame() { ++frame_; }
  void endFrame();
  // The raster of `utf8` laid out with `style` in `boxWidth` (0: unwrapped), drawn `scaleX` ×
  // `scaleY` pixels per layout unit with its layout origin `fracX`, `fracY` (0..1) past a whole
  // pixel. False for a text with nothing to draw. `uploaded` grows by the bytes sent to GL.
  bool find(const TextStyle& style, const std::string& utf8, float boxWidth, float scaleX, float scaleY, float fracX,
            float fracY, Placement& out, size_t& uploaded);
  size_t bytes() const;
  // Changes whenever a raster may have left its place (a page emptied or freed): a placement
  // found before is good as long as this stays the same.
  uint64_t generation() const { return generation_; }
  // A placement found before is drawn from again in this frame: its page is in use.
  void touch(unsigned texture);

 private:
  struct Page {
    unsigned texture = 0;
    int width = 0, height = 0;
    int shelfY = 0, shelfHeight = 0, cursorX = 0;  // the open shelf
    uint64_t lastUsed = 0;
    std::vector<std::string> keys;  // the texts on it
  };
  struct Entry {
    Page* page = nullptr;
    Placement placement;
  };
  Page* makePage(int width, int height);
  void emptyPage(Page& page);
  void freePage(std::list<Page>::iterator page);
  // A place of w × h pixels on some page; null when none can be had.
  Page* room(int w, int h, int& x, int& y);

  std::list<Page> pages_;
  std::unordered_map<std::string, Entry> entries_;
  size_t budget_ = size_t(16) << 20;
  uint64_t frame_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace engine
