// GlTextCache: rasterising laid-out text into atlas pages.
#include "engine/render/gl/GlTextCache.h"

#include <GLES2/gl2.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gfx/Image.h"
#include "engine/render/TextLayout.h"

namespace engine {

namespace {

// Rasters larger than this on a side are drawn at a smaller scale (a text zoomed far beyond
// the frame).
constexpr int kMaxRaster = 4096;

// The value's raw bytes go into the key, so T must be a plain type without padding; pointers
// inside it would be compared by address.
template <class T>
void append(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

GlTextCache::~GlTextCache() {
  for (Page& page : pages_)
    if (page.texture) glDeleteTextures(1, &page.texture);
}

// Counts whole pages, however full: a shared page is 1024 × 1024 × 4 bytes = 4 MiB, so the default
// budget of 16 MiB holds four.
size_t GlTextCache::bytes() const {
  size_t total = 0;
  for (const Page& page : pages_) total += size_t(page.width) * size_t(page.height) * 4;
  return total;
}

// The returned pointer stays good until the page is freed, since list nodes don't move. The new
// texture is left bound.
GlTextCache::Page* GlTextCache::makePage(int width, int height) {
  Page page;
  page.width = width, page.height = height;
  glGenTextures(1, &page.texture);
  glBindTexture(GL_TEXTURE_2D, page.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  pages_.push_back(std::move(page));
  return &pages_.back();
}

void GlTextCache::touch(unsigned texture) {
  for (Page& page : pages_)
    if (page.texture == texture) page.lastUsed = frame_;
}

// The texture and its old pixels stay; only the entries and shelf positions go. The generation
// moves on so that placements kept outside the cache are looked up again.
void GlTextCache::emptyPage(Page& page) {
  ++generation_;
  for (const std::string& key : page.keys) entries_.erase(key);
  page.keys.clear();
  page.shelfY = page.shelfHeight = page.cursorX = 0;
}

// Emptying comes first: entries point at their page and must be gone before the list node is.
void GlTextCache::freePage(std::list<Page>::iterator page) {
  emptyPage(*page);
  if (page->texture) glDeleteTextures(1, &page->texture);
  pages_.erase(page);
}

// Tries the existing pages, then a new page within the budget, then the least recently used page,
// then a page over the budget. x and y are set only on success.
GlTextCache::Page* GlTextCache::room(int w, int h, int& x, int& y) {
  if (w > kPageSize || h > kPageSize) {
    Page* own = makePage(w, h);
    own->shelfY = h, own->cursorX = w;  // full
    x = y = 0;
    return own;
  }
  // With a shelf at y 0, 30 high and filled to x 1000, a 50 × 20 raster would end at 1050, past
  // 1024, so it opens a shelf at y 30 and lands at (0, 30).
  auto fit = [&](Page& page) {
    if (page.width != kPageSize || page.height != kPageSize) return false;
    // The open shelf may still grow taller, as nothing lies below it yet.
    if (page.cursorX + w <= page.width && page.shelfY + std::max(page.shelfHeight, h) <= page.height) {
      x = page.cursorX, y = page.shelfY;
      page.cursorX += w, page.shelfHeight = std::max(page.shelfHeight, h);
      return true;
    }
    // A new shelf below the open one.
    const int nextY = page.shelfY + page.shelfHeight;
    if (w <= page.width && nextY + h <= page.height) {
      page.shelfY = nextY, page.shelfHeight = h, page.cursorX = w;
      x = 0, y = nextY;
      return true;
    }
    return false;
  };
  for (Page& page : pages_)
    if (fit(page)) return &page;
  const size_t pageBytes = size_t(kPageSize) * kPageSize * 4;
  if (bytes() + pageBytes <= budget_) {
    Page* page = makePage(kPageSize, kPageSize);
    return fit(*page) ? page : nullptr;
  }
  // Pages used in this frame are passed over: draws already placed on them still need their
  // pixels.
  Page* oldest = nullptr;
  for (Page& page : pages_)
    if (page.lastUsed < frame_ && page.width == kPageSize && page.height == kPageSize &&
        (!oldest || page.lastUsed < oldest->lastUsed))
      oldest = &page;
  if (oldest) {
    emptyPage(*oldest);
    return fit(*oldest) ? oldest : nullptr;
  }
  Page* page = makePage(kPageSize, kPageSize);  // every page serves this frame: over budget for now
  return fit(*page) ? page : nullptr;
}

void GlTextCache::endFrame() {
  // Own pages of large texts go once a frame leaves them unused, and so do the least recently
  // used pages while the pages exceed the budget.
  for (auto it = pages_.begin(); it != pages_.end();) {
    // Taken before freePage erases the node that `it` points to.
    auto next = std::next(it);
    if (it->lastUsed < frame_ && (it->width != kPageSize || it->height != kPageSize)) freePage(it);
    it = next;
  }
  while (bytes() > budget_) {
    auto oldest = pages_.end();
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
      if (it->lastUsed < frame_ && (oldest == pages_.end() || it->lastUsed < oldest->lastUsed)) oldest = it;
    // Every page left served this frame, so the cache stays over budget until a later call.
    if (oldest == pages_.end()) break;
    freePage(oldest);
  }
}

bool GlTextCache::find(const TextStyle& style, const std::string& utf8, float boxWidth, float scaleX, float scaleY,
                       float fracX, float fracY, Placement& out, size_t& uploaded) {
  // Written as negated comparisons so that NaN is refused too.
  if (!(scaleX > 0.f) || !(scaleY > 0.f) || !std::isfinite(scaleX) || !std::isfinite(scaleY)) return false;
  // 0.3 becomes 0.25, and 0.9 becomes 1, a whole pixel further, which sizeAt and the origin take
  // in as they do any fraction.
  const float qx = std::round(fracX * 4.f) / 4.f, qy = std::round(fracY * 4.f) / 4.f;
  std::string key;
  key.reserve(utf8.size() + style.fontFile.size() + style.fontFamily.size() + 48);
  append(key, style.fontSize), append(key, style.hAlign), append(key, style.lineSpacing), append(key, style.bold);
  append(key, boxWidth), append(key, scaleX), append(key, scaleY), append(key, qx), append(key, qy);
  // Each length precedes its string, so "ab" + "c" and "a" + "bc" give different keys; the text
  // comes last and needs none.
  append(key, style.fontFile.size()), key += style.fontFile;
  append(key, style.fontFamily.size()), key += style.fontFamily;
  key += utf8;
  auto found = entries_.find(key);
  if (found != entries_.end()) {
    found->second.page->lastUsed = frame_;
    out = found->second.placement;
    return true;
  }

  PangoLayout* layout = TextLayout::get(style, utf8, boxWidth);
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  if (ink.width <= 0 || ink.height <= 0) return false;
  double sx = scaleX, sy = scaleY;
  const double inkX0 = double(ink.x) / PANGO_SCALE, inkY0 = double(ink.y) / PANGO_SCALE;
  const double inkX1 = inkX0 + double(ink.width) / PANGO_SCALE, inkY1 = inkY0 + double(ink.height) / PANGO_SCALE;
  // Room for antialiased edges beyond the ink; the raster's pixels line up with the frame's.
  const double pad = 2;
  // The low edge is first moved down to a whole raster pixel. For scale 2, ink 0.75 to 10.25 and
  // fraction 0.25: (10.25 - 0.5) × 2 + 0.25 + 4 = 23.75, so 24 pixels.
  auto sizeAt = [&](double s, double lo, double hi, double frac) {
    return std::ceil((hi - std::floor(lo * s) / s) * s + frac + 2 * pad);
  };
  double w = sizeAt(sx, inkX0, inkX1, qx), h = sizeAt(sy, inkY0, inkY1, qy);
  if (w > kMaxRaster || h > kMaxRaster) {
    // The padding doesn't shrink with the scale, so the extra 2% keeps the new size under the
    // limit.
    const double shrink = std::min(kMaxRaster / w, kMaxRaster / h) * 0.98;
    sx *= shrink, sy *= shrink;
    w = sizeAt(sx, inkX0, inkX1, qx), h = sizeAt(sy, inkY0, inkY1, qy);
  }
  const int iw = int(w), ih = int(h);
  if (iw <= 0 || ih <= 0 || iw > kMaxRaster || ih > kMaxRaster) return false;
  // Raster pixel = layout point × scale + origin; the origin puts the ink inside the padding.
  const double originX = pad - std::floor(inkX0 * sx) + qx, originY = pad - std::floor(inkY0 * sy) + qy;

  Image raster = Image::make(iw, ih);
  if (raster.empty()) return false;
  // Cairo draws straight into the raster's memory. White coverage is premultiplied to four equal
  // bytes, so cairo's byte order and GL_RGBA agree.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(raster.pixels.data(), CAIRO_FORMAT_ARGB32, iw, ih,
                                                                 raster.stride);
  cairo_t* cr = cairo_create(surface);
  // Translating before scaling keeps the origin in raster pixels.
  cairo_translate(cr, originX, originY);
  cairo_scale(cr, sx, sy);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);

  int x = 0, y = 0;
  // Making room can erase other entries, so this text's entry is added only afterwards.
  Page* page = room(iw, ih, x, y);
  if (!page) return false;
  glBindTexture(GL_TEXTURE_2D, page->texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // ES 2 has no row length setting: rows are read iw × 4 bytes apart.
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, iw, ih, GL_RGBA, GL_UNSIGNED_BYTE, raster.pixels.data());
  uploaded += raster.pixels.size();
  page->lastUsed = frame_;
  // Lets emptyPage find this entry when the page is reused.
  page->keys.push_back(key);

  Placement& p = entries_[key].placement;
  entries_[key].page = page;
  p.texture = page->texture;
  p.pageWidth = page->width, p.pageHeight = page->height;
  p.u0 = float(x) / page->width, p.v0 = float(y) / page->height;
  p.u1 = float(x + iw) / page->width, p.v1 = float(y + ih) / page->height;
  // The raster mapping undone, with the shrunken scale if there was one, so the quad keeps its
  // size in the layout. In the example above the origin is 2 - 1 + 0.25 = 1.25, so x runs from
  // -0.625 to (24 - 1.25) / 2 = 11.375.
  p.x0 = float(-originX / sx), p.y0 = float(-originY / sy);
  p.x1 = float((iw - originX) / sx), p.y1 = float((ih - originY) / sy);
  out = p;
  return true;
}

}  // namespace engine
