// CairoRenderer: the replay of a frame record with cairo: transforms, masks for clipping nodes,
// groups for faded scenes, and the drawing calls.
//
// Pitfall: a cairo context that once gets a singular matrix or a non-finite coordinate goes
// into a sticky error state and draws nothing more. Every call therefore checks its transform
// and points first and skips what cannot be drawn (a node scaled to 0 is simply invisible).
#include "engine/render/CairoRenderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <atomic>
#include <string>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/base/Node.h"
#include "engine/gfx/Texture2D.h"
#include "engine/render/FrameRecord.h"
#include "engine/render/FrameRecorder.h"
#include "engine/render/OverlayBodies.h"
#include "engine/render/PicturePattern.h"
#include "engine/render/PrescaleWorker.h"
#include "engine/render/PrescaledCopy.h"
#include "engine/render/PrescaledPictures.h"
#include "engine/render/ScaledPictureCache.h"
#include "engine/render/SnappedDamage.h"
#include "engine/render/TextLayout.h"

namespace engine {

namespace {

// Frame stamps, unique in the process: a stamp names one drawn frame.
uint64_t nextFrameStamp() {
  static std::atomic<uint64_t> stamp{0};
  return ++stamp;
}

bool finite(const AffineTransform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.tx) && std::isfinite(t.ty);
}

bool drawable(const AffineTransform& t) {
  return finite(t) && std::fabs(static_cast<double>(t.a) * t.d - static_cast<double>(t.b) * t.c) > 1e-12;
}

cairo_matrix_t toCairo(const AffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

double clamp01(float v) { return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0; }

bool axisAligned(const AffineTransform& t) { return t.b == 0.f && t.c == 0.f; }

// How far off a pixel boundary an edge may lie and still count as on it (cairo places edges in
// 1/256 pixel steps).
constexpr float kEdgeSlack = 1.f / 512;

// Whether the node-space rectangle `dest`, showing a region of rw x rh pixels upright, lands
// through `full` on exactly rw x rh whole frame pixels; if so, (x, y) is its top-left pixel.
bool oneToOnePixels(const AffineTransform& full, const Rect& dest, int rw, int rh, int& x, int& y) {
  if (!axisAligned(full) || full.a <= 0.f || full.d >= 0.f) return false;
  const double left = double(full.a) * dest.origin.x + full.tx;
  const double top = double(full.d) * (double(dest.origin.y) + dest.size.height) + full.ty;
  const double width = double(full.a) * dest.size.width, height = -double(full.d) * dest.size.height;
  const double slack = kEdgeSlack;
  if (!(std::fabs(width - rw) < slack && std::fabs(height - rh) < slack)) return false;
  const double wholeX = std::nearbyint(left), wholeY = std::nearbyint(top);
  if (!(std::fabs(left - wholeX) < slack && std::fabs(top - wholeY) < slack)) return false;
  if (std::fabs(wholeX) > 1e9 || std::fabs(wholeY) > 1e9) return false;
  x = static_cast<int>(wholeX);
  y = static_cast<int>(wholeY);
  return true;
}

// One picture as nodes draw it, apart from where: what the motion of pictures is tracked by.
struct PictureId {
  const Texture2D* texture;
  uint64_t version;
  float rect[4];
  float dest[4];
  bool rotated;
  bool operator==(const PictureId& o) const {
    return texture == o.texture && version == o.version && rotated == o.rotated &&
           std::memcmp(rect, o.rect, sizeof rect) == 0 && std::memcmp(dest, o.dest, sizeof dest) == 0;
  }
};

struct PictureIdHash {
  size_t operator()(const PictureId& k) const {
    size_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t n) {
      const auto* p = static_cast<const unsigned char*>(data);
      for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(&k.texture, sizeof k.texture);
    mix(&k.version, sizeof k.version);
    mix(k.rect, sizeof k.rect);
    mix(k.dest, sizeof k.dest);
    return h;
  }
};

// How a picture moved since the last drawn frame. Pictures at rest and new ones are drawn
// exactly; moved and zoomed ones from pre-scaled copies at whole pixels.
enum class Motion { REST, NEW, MOVED, ZOOMED };

// Zooming pictures are pre-scaled to sizes on a grid of 1/32 octave (about 2 %: a 150-pixel
// picture is up to 1.6 pixels off its size while the pinch lasts), so a pinch makes a new copy
// every twenty frames or so instead of every frame.
float gridIndex(float size) { return std::round(std::log2(size) * 32.f); }
float gridSize(float index) { return std::exp2(index / 32.f); }
float quantisedSize(float size) {
  if (!(size > 1.f)) return size;
  return gridSize(gridIndex(size));
}

// The recipe of a moving picture's copy at qw × qh pixels (PrescaledCopy.h).
PrescaledCopy pictureCopy(const Texture2D& texture, int rx, int ry, int rw, int rh, bool rotated,
                          const Rect& localDest, const AffineTransform& full, float qw, float qh) {
  PrescaledCopy copy;
  copy.kind = PrescaledCopy::Kind::PICTURE;
  copy.source = &texture.getImage();
  PrescaledPictures::Key& key = copy.key;
  key.version = texture.getVersion();
  key.region[0] = float(rx), key.region[1] = float(ry), key.region[2] = float(rw), key.region[3] = float(rh);
  key.rotated = rotated;
  key.size[0] = qw, key.size[1] = qh;
  key.mirrorX = full.a < 0.f;
  key.mirrorY = full.d > 0.f;
  copy.dest[0] = localDest.origin.x, copy.dest[1] = localDest.origin.y;
  copy.dest[2] = localDest.size.width, copy.dest[3] = localDest.size.height;
  return copy;
}

// The recipe of a tile layer's tile at tileW × tileH pixels (the height rounded to 1/256 pixel,
// so that it repeats exactly).
PrescaledCopy tileCopy(const Texture2D& tile, const TileGrid& grid, double tileW, double tileH) {
  PrescaledCopy copy;
  copy.kind = PrescaledCopy::Kind::TILE;
  copy.source = &tile.getImage();
  copy.key.version = tile.getVersion();
  copy.key.region[2] = float(grid.cellWidth), copy.key.region[3] = float(grid.cellHeight);
  copy.key.size[0] = float(tileW), copy.key.size[1] = float(std::round(tileH * 256) / 256);
  return copy;
}

// Premultiplied source-over of `n` pixels, dst = src + dst × (255 − src alpha) / 255 (rounded;
// within one step of pixman's result). Runs of four opaque or four transparent source pixels are
// copied or skipped as they are.
void blendRowOver(uint8_t* dst, const uint8_t* src, int n, bool opaque) {
  if (opaque) {
    std::memcpy(dst, src, size_t(n) * 4);
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(int(0xff000000u));
  const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
  for (; i + 4 <= n; i += 4) {
    const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(i) * 4));
    const __m128i alpha = _mm_and_si128(sp, alphaMask);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(i) * 4), sp);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xffff) continue;
    const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + size_t(i) * 4));
    __m128i out[2];
    for (int half16 = 0; half16 < 2; ++half16) {
      const __m128i s16 = half16 ? _mm_unpackhi_epi8(sp, zero) : _mm_unpacklo_epi8(sp, zero);
      const __m128i d16 = half16 ? _mm_unpackhi_epi8(dp, zero) : _mm_unpacklo_epi8(dp, zero);
      // Each pixel's alpha (lane 3 of its four) in all four lanes.
      const __m128i a16 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xff), 0xff);
      __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, a16)), half);
      t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
      out[half16] = _mm_add_epi16(s16, t);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(i) * 4), _mm_packus_epi16(out[0], out[1]));
  }
#endif
  for (; i < n; ++i) {
    uint8_t* d = dst + size_t(i) * 4;
    const uint32_t sv = loadPixel(src + size_t(i) * 4), a = sv >> 24;
    if (a == 255) {
      storePixel(d, sv);
    } else if (a != 0) {
      const uint32_t dv = loadPixel(d);
      uint32_t v = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t t = ((dv >> shift) & 0xff) * (255 - a) + 128;
        t = (t + (t >> 8)) >> 8;
        v |= std::min(255u, ((sv >> shift) & 0xff) + t) << shift;
      }
      storePixel(d, v);
    }
  }
}

cairo_surface_t* surfaceOver(Image& image) {
  return cairo_image_surface_create_for_data(image.pixels.data(), CAIRO_FORMAT_ARGB32, image.width,
                                             image.height, image.stride);
}

// A copy of a picture as it lands on the frame (the scaled-picture cache) of at least
// kBandedPixels pixels is drawn in kBands bands of rows, on the workers and the frame's thread
// at once. The bands are the same however many threads draw them, so the pixels are too; they
// differ from one pass over the whole copy by up to 2 per channel (cairo hands pixman the
// transform relative to the middle of what it composites, so each band's fixed-point rounding
// is its own).
constexpr int64_t kBandedPixels = 1 << 17;
constexpr int kBands = 8;

// Rows y0..y1 of `target` (a picture's copy whose top-left pixel lies at (px, py) on the frame,
// or the frame itself with px = py = 0): the region of `image` drawn through `full` into `dest`
// over what the rows hold. Bands of one picture drawn this way differ from one pass by up to 2
// per channel (cairo hands pixman each band's transform relative to the band).
void drawPictureRows(Image& target, int y0, int y1, int px, int py, const AffineTransform& full, const Image& image,
                     int rx, int ry, int rw, int rh, bool rotated, const Rect& dest) {
  if (y0 >= y1) return;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      target.pixels.data() + size_t(y0) * size_t(target.stride), CAIRO_FORMAT_ARGB32, target.width, y1 - y0,
      target.stride);
  cairo_surface_set_device_offset(surface, -px, -(py + y0));
  cairo_t* cr = cairo_create(surface);
  const cairo_matrix_t m = toCairo(full);
  cairo_set_matrix(cr, &m);
  fillPicture(cr, image, rx, ry, rw, rh, rotated, dest.origin.x, dest.origin.y, dest.size.width, dest.size.height);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

}  // namespace

struct CairoRenderer::Impl {
  cairo_t* cr = nullptr;            // where draws go now (the frame, a group, or a mask)
  AffineTransform worldToPixel;     // design/world units to the pixels of `cr`
  bool coverageOnly = false;        // drawing a stencil: shapes paint opaque white
  int width = 0;
  int height = 0;
  // Only full frames use the cache: what renderSubtree draws is not the next frame's picture.
  bool cacheEnabled = false;
  ScaledPictureCache cache;

  // Share of the frame's own size the scaled-picture cache may hold.
  static constexpr size_t kCacheFrames = 3;
  CairoRenderer::Stats stats;

  // The frame record, and the last drawn one. A frame whose record equals the last drawn one,
  // drawn into the target that still holds that frame's pixels, is not drawn again.
  FrameRecorder recorder;
  FrameRecord record;
  FrameRecord lastRecord;
  // While drawing a frame: its pixels, whether draws go straight to them (no group, mask or
  // clip in between), and whether the background is still to be filled in. The fill waits
  // for the first draw: when that is an opaque picture covering the frame it is skipped.
  Image* target = nullptr;
  bool direct = false;
  bool clearPending = false;
  uint32_t clearColor = 0;
  PrescaledPictures prescaled;
  OverlayBodies bodies;
  // Share of the frame's own size the pre-scaled pictures may hold.
  static constexpr size_t kPrescaledFrames = 3;
  // The next zoom steps of zooming pictures, made on another thread while a frame is drawn.
  PrescaleWorker ahead;
  bool aheadEnabled = true;
  bool aheadWaitsForAll = false;
  // Row copies and blends of pre-scaled pictures into the frame, put off while nothing else
  // draws and then run in bands of rows on the workers and this thread (flushBlits): every row
  // gets the same operations in the same order, so the pixels are those of running them at once.
  struct Blit {
    const PrescaledPictures::Entry* entry;
    int x, y;            // the frame pixel of the copy's top-left pixel
    int x0, x1, y0, y1;  // the frame pixels written
    bool spans;          // only each row's span of pixels that are not transparent, blended
  };
  std::vector<Blit> blits;
  bool deferBlits = false;
  void flushBlits();
  void prescaleAhead();
  void storeAhead();
  // What is known of each call of this frame for SnappedDamage, and the sub-pixel offset every
  // moving picture of the frame is put at whole pixels by (that of the first one: pictures
  // moving as one layer then keep their places on the frame relative to one another).
  SnappedDamage snapped;
  std::vector<SnappedDamage::Call> calls;
  double snapX = 0, snapY = 0;
  // Where each picture was drawn in the last drawn frame, and in this one (node-to-pixel
  // matrices), to tell pictures at rest from moving ones.
  std::unordered_map<PictureId, std::vector<AffineTransform>, PictureIdHash> lastPlacements;
  std::unordered_map<PictureId, std::vector<AffineTransform>, PictureIdHash> placements;

  Motion motionOf(const PictureId& id, const AffineTransform& full) const {
    auto found = lastPlacements.find(id);
    if (found == lastPlacements.end()) return Motion::NEW;
    bool sameScale = false;
    for (const AffineTransform& t : found->second) {
      if (std::memcmp(&t, &full, sizeof t) == 0) return Motion::REST;
      sameScale = sameScale || (t.a == full.a && t.b == full.b && t.c == full.c && t.d == full.d);
    }
    return sameScale ? Motion::MOVED : Motion::ZOOMED;
  }

  // Fills in the background unless `covers` (the draw about to happen paints every pixel of
  // the frame opaquely).
  void beforeDraw(bool covers) {
    if (!clearPending) return;
    flushBlits();
    clearPending = false;
    if (covers || !target) return;
    cairo_surface_t* surface = cr ? cairo_get_target(cr) : nullptr;
    if (surface) cairo_surface_flush(surface);
    if (!partial) {
      target->fill(clearColor);
    } else {
      for (int y = damageY0; y < damageY1; ++y) {
        uint8_t* row = target->pixels.data() + size_t(y) * size_t(target->stride);
        for (int x = damageX0; x < damageX1; ++x) storePixel(row + size_t(x) * 4, clearColor);
      }
    }
    if (surface) cairo_surface_mark_dirty(surface);
  }

  // The part of the frame being drawn again (the whole frame, or what changed), in pixels.
  // A partial frame is drawn one damage rectangle after the other (damageX0.. is the one being
  // drawn); only the first pass notes where each picture was placed.
  bool partial = false;
  int damageX0 = 0, damageY0 = 0, damageX1 = 0, damageY1 = 0;
  std::vector<FrameRecord::PixelRect> damageRects;
  bool firstPass = true;

  // Whether pixels x0..x1 × y0..y1 reach into the part being drawn.
  static PictureId pictureOf(const DrawCommand& c) {
    const Rect& r = c.textureRect;
    const Rect& d = c.localDest;
    return {c.texture, c.texture->getVersion(), {r.origin.x, r.origin.y, r.size.width, r.size.height},
            {d.origin.x, d.origin.y, d.size.width, d.size.height}, c.rotated};
  }

  bool touchesDamage(double x0, double y0, double x1, double y1) const {
    return !partial || (x1 > damageX0 && x0 < damageX1 && y1 > damageY0 && y0 < damageY1);
  }
  // Copies the region (rx, ry, rw, rh) of `image` into the target with its top-left pixel at
  // (x, y), within the frame and the damage rectangle being drawn; `blend` puts pixels that are
  // not opaque over the frame's (source-over) instead of copying them.
  void copyRows(const Image& image, int rx, int ry, int rw, int rh, int x, int y, bool blend = false) {
    cairo_surface_t* surface = cairo_get_target(cr);
    cairo_surface_flush(surface);
    const int64_t xa = std::max<int64_t>(x, partial ? damageX0 : 0);
    const int64_t xb = std::min<int64_t>(int64_t(x) + rw, partial ? damageX1 : width);
    const int64_t ya = std::max<int64_t>(y, partial ? damageY0 : 0);
    const int64_t yb = std::min<int64_t>(int64_t(y) + rh, partial ? damageY1 : height);
    for (int64_t row = ya; row < yb && xa < xb; ++row)
      blendRowOver(target->pixels.data() + size_t(row) * size_t(target->stride) + size_t(xa) * 4,
                   image.pixels.data() + size_t(ry + (row - y)) * size_t(image.stride) + size_t(rx + (xa - x)) * 4,
                   int(xb - xa), !blend);
    cairo_surface_mark_dirty(surface);
  }
  uint64_t lastStamp = 0;  // Image::frameStamp of the last frame drawn
  bool invalidated = true;

  // Sets the node-to-pixel matrix; false when nothing can be drawn with it.
  bool setMatrix(const AffineTransform& nodeToWorld) {
    const AffineTransform full = nodeToWorld.concat(worldToPixel);
    if (!drawable(full)) return false;
    const cairo_matrix_t m = toCairo(full);
    cairo_set_matrix(cr, &m);
    return true;
  }

  // Saves the cairo state and sets the node-to-pixel matrix. False, with the state restored,
  // when nothing can be drawn with it; otherwise the caller draws and then restores.
  bool beginDraw(const AffineTransform& nodeToWorld) {
    cairo_save(cr);
    if (setMatrix(nodeToWorld)) return true;
    cairo_restore(cr);
    return false;
  }

  void setColor(const Color4F& c, uint8_t opacity) {
    if (coverageOnly) cairo_set_source_rgba(cr, 1, 1, 1, 1);
    else cairo_set_source_rgba(cr, clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a) * opacity / 255.0);
  }

  // Gives each text of `r` the frame pixels it can touch (the recorder does not lay texts out),
  // so that a text that changes, comes or goes is damage like a picture.
  static void boundTexts(FrameRecord& r, const AffineTransform& worldToPixel);
  // A frame whose calls from `from` on are drawn over the whole target: the target, holding the
  // last frame, is mended in damageRects (none: the last frame's calls come first, unchanged)
  // to what the calls before `from` draw, then those calls are drawn over it as a full redraw
  // would draw them, but for a dialog body kept from the last time it opened (OverlayBodies).
  void drawOverlaid(size_t from);
  // Replays calls [from, to) of the frame record once per rectangle, cut to it (an empty list:
  // once with nothing to draw, for what each picture notes); `clear`: each rectangle is first
  // filled with the background.
  void drawPasses(const std::vector<FrameRecord::PixelRect>& rects, size_t from, size_t to, bool clear);
  // Whether command i of `r` lies outside the damage rectangle being drawn, with nothing to note
  // in this pass: a partial frame's passes after the first skip it without looking further.
  bool outsidePass(const FrameRecord& r, size_t i) const;
  // Replays commands [from, to) of `r`.
  void replay(const FrameRecord& r, size_t from, size_t to);
  // A clipping command and what it brackets; returns the index after its CLIP_END.
  size_t replayClip(const FrameRecord& r, size_t at);
  // A faded scene; returns the index after its FADE_END.
  size_t replayFade(const FrameRecord& r, size_t at);
  void drawTexture(const DrawCommand& c);
  // The calls of `record` as SnappedDamage sees them, and snapX/snapY.
  void noteCalls(const FrameRecord& r);
  // Whether a moving picture's pre-scaled copy (every tile of a tile layer) is there to draw.
  bool prescaledReady(const DrawCommand& c);
  // A moving picture (axis-aligned, untinted) from a copy pre-scaled to its size on the frame,
  // put at whole pixels; false when no copy can be had (the caller draws it directly).
  bool drawPrescaled(const Texture2D& texture, int rx, int ry, int rw, int rh, bool rotated, const Rect& localDest,
                     const AffineTransform& full, uint8_t opacity, int motion);
  // At rest the whole picture, exactly; while it moves or zooms, cell by cell from tiles
  // pre-scaled to the current zoom, at whole pixels.
  void drawTileGrid(const DrawCommand& c);
  void drawRowsBanded(int py, int ph, const AffineTransform& full, const Image& image, int rx, int ry, int rw, int rh,
                      bool rotated, const Rect& dest);
  void fillPolygon(const DrawCommand& c, const Vec2* points);
  void fillCircle(const DrawCommand& c);
  void fillRect(const DrawCommand& c);
  void drawText(const DrawCommand& c, const FrameRecord::Text& text);
};


CairoRenderer::CairoRenderer() : impl_(new Impl()) {}
CairoRenderer::~CairoRenderer() = default;

void CairoRenderer::invalidate() { impl_->invalidated = true; }

void CairoRenderer::setPrescaleAhead(bool on, bool waitForEveryCopy) {
  impl_->aheadEnabled = on;
  impl_->aheadWaitsForAll = waitForEveryCopy;
}

const CairoRenderer::Stats& CairoRenderer::lastStats() const { return impl_->stats; }

void CairoRenderer::render(Node* root, const Viewport& viewport, Image& target, Color4B background) {
  Impl& s = *impl_;
  // 1. The frame record, drawing nothing.
  s.recorder.recordFrame(root, viewport, background, s.record);
  s.boundTexts(s.record, viewport.designToPixel());
  // A picture that moves is drawn otherwise than one at rest (from a pre-scaled copy at whole
  // pixels), so the frame after a motion stops differs from the one before even where every
  // picture is where it was: how each picture moves is part of the key.
  for (const DrawCommand& c : s.record.commands) {
    if (c.kind != DrawCommand::Kind::TEXTURE) continue;
    const Motion motion = s.motionOf(Impl::pictureOf(c), c.full);
    const bool tinted = !(c.tint.r == 255 && c.tint.g == 255 && c.tint.b == 255);
    s.record.key[c.motionByte] =
        (motion == Motion::MOVED || motion == Motion::ZOOMED) && axisAligned(c.full) && !tinted;
  }
  const bool sameTarget = !target.empty() && target.width == viewport.width && target.height == viewport.height &&
                          target.frameStamp != 0 && target.frameStamp == s.lastStamp;
  if (sameTarget && !s.invalidated && s.record.sameKey(s.lastRecord)) {
    // The target holds this very frame: present it as it is (the counts stay those of it).
    s.stats.frameChanged = false;
    return;
  }
  // A frame that changed in a small part is drawn again only there; one that puts a backdrop
  // over a frame like the last (a dialog opening) mends the last frame's pixels under it and
  // draws the backdrop and what follows over them.
  s.partial = sameTarget && !s.invalidated && s.record.damage(s.lastRecord, viewport.width, viewport.height, s.damageRects);
  const size_t overlayFrom = sameTarget && !s.invalidated && !s.partial
                                 ? s.record.overlayStart(s.lastRecord, viewport.width, viewport.height, s.damageRects)
                                 : 0;

  // 2. The frame itself.
  if (target.width != viewport.width || target.height != viewport.height || target.empty())
    target = Image::make(viewport.width, viewport.height);
  s.target = &target;
  s.clearColor = premultipliedArgb(background.r, background.g, background.b, background.a);
  s.clearPending = true;
  s.stats = Stats();
  s.stats.nodesVisited = s.recorder.nodesVisited();
  s.cache.beginFrame();
  s.prescaled.beginFrame();
  s.prescaled.setBudget(Impl::kPrescaledFrames * target.pixels.size());
  s.placements.clear();
  s.width = target.width;
  s.height = target.height;
  s.worldToPixel = viewport.designToPixel();
  s.noteCalls(s.record);
  // A frame whose moving pictures moved by less than a pixel is drawn again only where other
  // calls changed.
  if (root && sameTarget && !s.invalidated && !s.partial && !overlayFrom)
    s.partial = s.snapped.damage(s.record, s.calls, s.lastRecord, target.width, target.height, s.damageRects);
  if (root && !target.empty()) {
    cairo_surface_t* surface = surfaceOver(target);
    s.cr = cairo_create(surface);
    s.worldToPixel = viewport.designToPixel();
    s.width = target.width;
    s.height = target.height;
    s.coverageOnly = false;
    s.cacheEnabled = true;
    s.cache.setBudget(Impl::kCacheFrames * target.pixels.size());
    s.direct = true;
    if (s.aheadEnabled) s.prescaleAhead();
    s.deferBlits = s.aheadEnabled;
    const size_t passes = overlayFrom ? 0 : s.partial ? s.damageRects.size() : 1;
    const size_t under = s.record.commands.size();
    for (size_t pass = 0; pass < passes; ++pass) {
      s.firstPass = pass == 0;
      if (s.partial) {
        const FrameRecord::PixelRect& r = s.damageRects[pass];
        s.damageX0 = r.x0, s.damageY0 = r.y0, s.damageX1 = r.x1, s.damageY1 = r.y1;
        s.clearPending = true;
        cairo_save(s.cr);
        cairo_rectangle(s.cr, s.damageX0, s.damageY0, s.damageX1 - s.damageX0, s.damageY1 - s.damageY0);
        cairo_clip(s.cr);
      }
      s.replay(s.record, 0, under);
      s.beforeDraw(false);
      if (s.partial) cairo_restore(s.cr);
    }
    if (overlayFrom) s.drawOverlaid(overlayFrom);
    s.flushBlits();
    s.deferBlits = false;
    s.firstPass = true;
    s.clearPending = false;
    s.direct = false;
    s.cacheEnabled = false;
    cairo_destroy(s.cr);
    s.cr = nullptr;
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }
  s.beforeDraw(false);
  s.target = nullptr;
  s.storeAhead();
  s.cache.endFrame();
  s.prescaled.endFrame();
  s.lastPlacements.swap(s.placements);
  std::swap(s.lastRecord, s.record);
  s.stats.cachedBytes = s.cache.bytes();
  s.stats.prescaledBytes = s.prescaled.bytes();
  s.stats.frameChanged = true;
  s.stats.partial = s.partial;
  s.stats.overlaid = overlayFrom != 0;
  s.snapped.finish(s.calls);
  s.partial = false;
  target.frameStamp = s.lastStamp = nextFrameStamp();
  s.invalidated = false;
}

void CairoRenderer::renderSubtree(Node* node, const AffineTransform& nodeToPixel, Image& target) {
  Impl& s = *impl_;
  s.stats = Stats();
  if (!node || target.empty() || !node->isVisible()) return;
  FrameRecord record;
  s.recorder.recordSubtree(node, nodeToPixel, record);
  s.stats.nodesVisited = s.recorder.nodesVisited();
  cairo_surface_t* surface = surfaceOver(target);
  s.cr = cairo_create(surface);
  s.worldToPixel = nodeToPixel;
  s.width = target.width;
  s.height = target.height;
  s.coverageOnly = false;
  s.replay(record, 0, record.commands.size());
  cairo_destroy(s.cr);
  s.cr = nullptr;
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

namespace {

PangoLayout* textLayout(const DrawCommand& c, const FrameRecord::Text& text) {
  const float boxW = std::isfinite(c.box.width) && c.box.width > 0.f ? c.box.width : 0.f;
  return TextLayout::get(text.style, text.utf8, boxW);
}

// The node y of a text's top edge: its box's top, middle or bottom as the style aligns it.
float textTop(const DrawCommand& c, const TextStyle& style, PangoLayout* layout) {
  const Size size = TextLayout::sizeOf(layout);
  const float boxH = std::isfinite(c.box.height) && c.box.height > 0.f ? c.box.height : size.height;
  if (style.vAlign == TextStyle::MIDDLE) return (boxH + size.height) / 2;
  if (style.vAlign == TextStyle::BOTTOM) return size.height;
  return boxH;
}

// The pixels a text's glyphs can touch through `full` (node to pixels): its ink rectangle with
// antialiased edges; false when they are not finite.
bool textPixels(const DrawCommand& c, const TextStyle& style, PangoLayout* layout, const AffineTransform& full,
                double& x0, double& y0, double& x1, double& y1) {
  cairo_matrix_t m = toCairo(full);
  cairo_matrix_translate(&m, 0, textTop(c, style, layout));
  cairo_matrix_scale(&m, 1, -1);  // pango lays out downward
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    double x = ink.x + (corner & 1 ? ink.width : 0), y = ink.y + (corner & 2 ? ink.height : 0);
    cairo_matrix_transform_point(&m, &x, &y);
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  constexpr double kEdge = 2.0;  // antialiased glyph edges
  x0 -= kEdge, y0 -= kEdge, x1 += kEdge, y1 += kEdge;
  return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && std::fabs(x0) < 1e9 &&
         std::fabs(y0) < 1e9 && std::fabs(x1) < 1e9 && std::fabs(y1) < 1e9;
}

}  // namespace

void CairoRenderer::Impl::boundTexts(FrameRecord& r, const AffineTransform& worldToPixel) {
  for (size_t i = 0; i < r.commands.size() && i < r.spans.size(); ++i) {
    const DrawCommand& c = r.commands[i];
    if (c.kind != DrawCommand::Kind::TEXT || c.text >= r.texts.size()) continue;
    const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
    if (!drawable(full)) continue;
    const FrameRecord::Text& text = r.texts[c.text];
    double x0, y0, x1, y1;
    if (!textPixels(c, text.style, textLayout(c, text), full, x0, y0, x1, y1)) continue;
    FrameRecord::Span& span = r.spans[i];
    span.bounded = true;
    span.x0 = float(x0), span.y0 = float(y0), span.x1 = float(x1), span.y1 = float(y1);
  }
}

namespace {

// The parts of `rects` (which do not overlap) outside `hole`: none overlap.
std::vector<FrameRecord::PixelRect> outside(const std::vector<FrameRecord::PixelRect>& rects,
                                            const FrameRecord::PixelRect& hole) {
  std::vector<FrameRecord::PixelRect> out;
  for (const FrameRecord::PixelRect& r : rects) {
    if (r.x1 <= hole.x0 || r.x0 >= hole.x1 || r.y1 <= hole.y0 || r.y0 >= hole.y1) {
      out.push_back(r);
      continue;
    }
    const int ya = std::max(r.y0, hole.y0), yb = std::min(r.y1, hole.y1);
    if (r.y0 < ya) out.push_back({r.x0, r.y0, r.x1, ya});
    if (yb < r.y1) out.push_back({r.x0, yb, r.x1, r.y1});
    if (r.x0 < hole.x0) out.push_back({r.x0, ya, hole.x0, yb});
    if (hole.x1 < r.x1) out.push_back({hole.x1, ya, r.x1, yb});
  }
  return out;
}

}  // namespace

void CairoRenderer::Impl::drawPasses(const std::vector<FrameRecord::PixelRect>& rects, size_t from, size_t to,
                                     bool clear) {
  const size_t passes = std::max<size_t>(1, rects.size());
  for (size_t pass = 0; pass < passes; ++pass) {
    const FrameRecord::PixelRect r = rects.empty() ? FrameRecord::PixelRect{0, 0, 0, 0} : rects[pass];
    firstPass = pass == 0;
    partial = true;
    damageX0 = r.x0, damageY0 = r.y0, damageX1 = r.x1, damageY1 = r.y1;
    clearPending = clear && !rects.empty();
    cairo_save(cr);
    cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    cairo_clip(cr);
    replay(record, from, to);
    beforeDraw(false);
    cairo_restore(cr);
  }
  firstPass = true;
  partial = false;
  clearPending = false;
}

void CairoRenderer::Impl::drawOverlaid(size_t from) {
  OverlayBodies::Plan plan;
  const bool planned = bodies.plan(record, from, worldToPixel, width, height, plan);
  const Image* body = planned ? bodies.find(plan) : nullptr;
  if (damageRects.empty()) {
    // The calls before `from` are the last frame's, at rest where it drew them and not
    // replayed: their places and cached copies stay as that frame left them.
    placements = lastPlacements;
    cache.keepLastFrame();
  } else {
    drawPasses(body ? outside(damageRects, plan.rect) : damageRects, 0, from, true);
  }
  if (!body) {
    partial = false;
    clearPending = false;
    firstPass = true;
    replay(record, from, record.commands.size());
    if (planned) {
      cairo_surface_flush(cairo_get_target(cr));
      bodies.store(plan, *target);
    }
    return;
  }
  // Around the body as any frame; the body as it was.
  drawPasses(outside({{0, 0, width, height}}, plan.rect), from, record.commands.size(), false);
  cairo_surface_t* surface = cairo_get_target(cr);
  cairo_surface_flush(surface);
  const FrameRecord::PixelRect& r = plan.rect;
  for (int y = r.y0; y < r.y1; ++y)
    std::memcpy(target->pixels.data() + size_t(y) * size_t(target->stride) + size_t(r.x0) * 4,
                body->pixels.data() + size_t(y - r.y0) * size_t(body->stride), size_t(r.x1 - r.x0) * 4);
  cairo_surface_mark_dirty(surface);
  stats.bodyKept = true;
}


bool CairoRenderer::Impl::outsidePass(const FrameRecord& r, size_t i) const {
  if (!partial || &r != &record || i >= r.spans.size() || coverageOnly) return false;
  const FrameRecord::Span& span = r.spans[i];
  if (!span.bounded || touchesDamage(span.x0, span.y0, span.x1, span.y1)) return false;
  switch (r.commands[i].kind) {
    // A picture is met once a frame for where it is and for its cached copy.
    case DrawCommand::Kind::TEXTURE: return !firstPass;
    case DrawCommand::Kind::POLYGON:
    case DrawCommand::Kind::CIRCLE:
    case DrawCommand::Kind::RECT:
    case DrawCommand::Kind::TEXT: return true;
    default: return false;
  }
}

void CairoRenderer::Impl::replay(const FrameRecord& r, size_t from, size_t to) {
  for (size_t i = from; i < to;) {
    if (outsidePass(r, i)) {
      ++i;
      continue;
    }
    const DrawCommand& c = r.commands[i];
    if (c.kind != DrawCommand::Kind::TEXTURE) flushBlits();
    switch (c.kind) {
      case DrawCommand::Kind::TEXTURE:
        if (c.grid) drawTileGrid(c);
        else drawTexture(c);
        break;
      case DrawCommand::Kind::POLYGON: fillPolygon(c, r.points.data() + c.firstPoint); break;
      case DrawCommand::Kind::CIRCLE: fillCircle(c); break;
      case DrawCommand::Kind::RECT: fillRect(c); break;
      case DrawCommand::Kind::TEXT: drawText(c, r.texts[c.text]); break;
      case DrawCommand::Kind::CLIP: i = replayClip(r, i); continue;
      case DrawCommand::Kind::FADE_SCENE: i = replayFade(r, i); continue;
      default: break;  // the closing commands, consumed by what they close
    }
    ++i;
  }
  flushBlits();
}

size_t CairoRenderer::Impl::replayFade(const FrameRecord& r, size_t at) {
  Impl& s = *this;
  const DrawCommand& c = r.commands[at];
  const size_t end = c.end;
  if (c.opacity == 255 || !s.cr) {
    replay(r, at + 1, end);
    return end + 1;
  }
  // The scene is drawn whole and then faded as one picture; fading each node on its own would
  // let the scene's own background show through everything drawn on it.
  s.beforeDraw(false);
  const bool direct = s.direct;
  s.direct = false;
  cairo_push_group(s.cr);
  replay(r, at + 1, end);
  cairo_pop_group_to_source(s.cr);
  s.direct = direct;
  cairo_paint_with_alpha(s.cr, c.opacity / 255.0);
  return end + 1;
}

size_t CairoRenderer::Impl::replayClip(const FrameRecord& r, size_t at) {
  Impl& s = *this;
  const DrawCommand& clip = r.commands[at];
  const size_t stencilEnd = clip.content, end = clip.end;
  auto drawContent = [&]() { replay(r, stencilEnd + 1, end); };
  // A stencil inside a stencil only contributes coverage; nested masking is not needed there.
  if (s.coverageOnly || !s.cr) {
    drawContent();
    return end + 1;
  }
  ++s.stats.masks;

  // Work area in pixels: the whole target when inverted, otherwise only what the stencil covers
  // (groups and masks cost memory traffic in proportion to their area).
  int bx = 0, by = 0, bw = s.width, bh = s.height;
  if (!clip.inverted) {
    if (!clip.hasBounds) return end + 1;
    const Rect px = s.worldToPixel.apply(clip.stencilBounds);
    // Cut to the target in double first: a stencil far beyond the frame would overflow int.
    const double x0 = std::max(0.0, std::floor(static_cast<double>(px.getMinX())) - 1);
    const double y0 = std::max(0.0, std::floor(static_cast<double>(px.getMinY())) - 1);
    const double x1 = std::min(static_cast<double>(s.width), std::ceil(static_cast<double>(px.getMaxX())) + 1);
    const double y1 = std::min(static_cast<double>(s.height), std::ceil(static_cast<double>(px.getMaxY())) + 1);
    if (!(x1 > x0 && y1 > y0)) return end + 1;
    bx = static_cast<int>(x0), by = static_cast<int>(y0);
    bw = static_cast<int>(x1) - bx, bh = static_cast<int>(y1) - by;
  }

  // 1. The content, into a group of the current target limited to the work area.
  s.beforeDraw(false);
  const bool direct = s.direct;
  s.direct = false;
  cairo_save(s.cr);
  cairo_identity_matrix(s.cr);
  cairo_rectangle(s.cr, bx, by, bw, bh);
  cairo_clip(s.cr);
  cairo_push_group(s.cr);
  drawContent();
  cairo_pattern_t* content = cairo_pop_group(s.cr);

  // 2. The stencil's coverage, into a mask over the work area (device offset keeps frame
  // pixel coordinates).
  Image mask = Image::make(bw, bh);
  cairo_surface_t* maskSurface = surfaceOver(mask);
  cairo_surface_set_device_offset(maskSurface, -bx, -by);
  cairo_t* outer = s.cr;
  s.cr = cairo_create(maskSurface);
  const float threshold = clip.alphaThreshold;
  s.coverageOnly = threshold >= 1.f;
  replay(r, at + 1, stencilEnd);
  cairo_destroy(s.cr);
  s.cr = outer;
  s.coverageOnly = false;
  cairo_surface_flush(maskSurface);

  const uint32_t cut = static_cast<uint32_t>(threshold * 255.f);
  const bool inverted = clip.inverted;
  if (threshold < 1.f || inverted) {
    // Only the alpha byte matters to cairo_mask; rows are contiguous (stride = width * 4).
    uint8_t* px = mask.pixels.data();
    const size_t n = mask.pixels.size() / 4;
    for (size_t i = 0; i < n; ++i) {
      uint32_t a = loadPixel(px + i * 4) >> 24;
      if (threshold < 1.f) a = a > cut ? 255 : 0;
      if (inverted) a = 255 - a;
      storePixel(px + i * 4, a << 24);
    }
    cairo_surface_mark_dirty(maskSurface);
  }

  // 3. The content through the mask.
  cairo_identity_matrix(s.cr);
  cairo_set_source(s.cr, content);
  cairo_mask_surface(s.cr, maskSurface, 0, 0);
  cairo_restore(s.cr);
  s.direct = direct;
  cairo_pattern_destroy(content);
  cairo_surface_destroy(maskSurface);
  return end + 1;
}

void CairoRenderer::Impl::drawTexture(const DrawCommand& c) {
  Impl& s = *this;
  const Texture2D& texture = *c.texture;
  const Rect& textureRect = c.textureRect;
  const bool rotated = c.rotated;
  const Rect& localDest = c.localDest;
  const AffineTransform& nodeToWorld = c.nodeToWorld;
  const uint8_t opacity = c.opacity;
  const Color3B tint = c.tint;
  if (!s.cr) return;
  const Image& image = texture.getImage();
  if (image.empty()) return;
  // The recorder refused empty or non-finite destinations and regions outside the picture.
  const int rx = c.regionX, ry = c.regionY, rw = c.regionW, rh = c.regionH;
  const double dw = localDest.size.width, dh = localDest.size.height;
  const AffineTransform full = nodeToWorld.concat(s.worldToPixel);
  if (!drawable(full)) return;
  const bool tinted = !(tint.r == 255 && tint.g == 255 && tint.b == 255);
  const PictureId id = pictureOf(c);
  // Moving pictures come pre-scaled at whole pixels (only in full frames, never in stencils).
  const Motion motion = s.motionOf(id, full);
  const bool moving = (motion == Motion::MOVED || motion == Motion::ZOOMED) && axisAligned(full) && !tinted &&
                      !s.coverageOnly && s.cacheEnabled;
  if (s.cacheEnabled && s.firstPass) s.placements[id].push_back(full);

  // The target pixels the picture can touch; a picture entirely off the target is not drawn.
  const Rect bounds = full.apply(localDest);
  const double x0 = std::max(0.0, std::floor(static_cast<double>(bounds.getMinX())));
  const double y0 = std::max(0.0, std::floor(static_cast<double>(bounds.getMinY())));
  const double x1 = std::min(static_cast<double>(s.width), std::ceil(static_cast<double>(bounds.getMaxX())));
  const double y1 = std::min(static_cast<double>(s.height), std::ceil(static_cast<double>(bounds.getMaxY())));
  if (!(x1 > x0 && y1 > y0)) {
    ++s.stats.culled;
    return;
  }
  const int px = static_cast<int>(x0), py = static_cast<int>(y0);
  const int pw = static_cast<int>(x1 - x0), ph = static_cast<int>(y1 - y0);

  ++s.stats.drawCalls;
  const double dx = localDest.origin.x, dy = localDest.origin.y;
  // Only what reaches into the part being drawn again is drawn (the cache entry is kept).
  const bool inDamage = s.touchesDamage(x0, y0, x1, y1);
  const float coverX0 = s.partial ? float(s.damageX0) : 0.f, coverY0 = s.partial ? float(s.damageY0) : 0.f;
  const float coverX1 = s.partial ? float(s.damageX1) : float(s.width);
  const float coverY1 = s.partial ? float(s.damageY1) : float(s.height);
  // Edges within kEdgeSlack of a pixel boundary are on it: cairo places edges in 1/256 pixel
  // steps, and a picture sized in design units lands on whole pixels only up to float rounding.
  const float slack = kEdgeSlack;
  const bool covers = s.direct && opacity == 255 && !tinted && !s.coverageOnly && axisAligned(full) &&
                      bounds.getMinX() <= coverX0 + slack && bounds.getMinY() <= coverY0 + slack &&
                      bounds.getMaxX() >= coverX1 - slack && bounds.getMaxY() >= coverY1 - slack && rx == 0 &&
                      ry == 0 && rw == image.width && rh == image.height && texture.isOpaque();
  if (inDamage) s.beforeDraw(covers);
  if (moving) {
    if (!inDamage) return;
    if (drawPrescaled(texture, rx, ry, rw, rh, rotated, localDest, full, opacity, int(motion))) return;
  }
  flushBlits();
  if (s.coverageOnly) {
    cairo_save(s.cr);
    s.setMatrix(nodeToWorld);
    cairo_rectangle(s.cr, dx, dy, dw, dh);
    cairo_set_source_rgba(s.cr, 1, 1, 1, 1);
    cairo_fill(s.cr);
    cairo_restore(s.cr);
    return;
  }

  // A picture whose pixels land 1:1 on whole frame pixels is already a plain copy; caching it
  // would gain nothing. 1:1 is in frame pixels, not design units: at a density whose art
  // pixels per unit equal the frame's pixels per unit, a picture of w pixels measures w / factor
  // units drawn at factor pixels per unit, which is 1:1 up to float rounding.
  int copyX = 0, copyY = 0;
  const bool plainCopy = !rotated && oneToOnePixels(full, localDest, rw, rh, copyX, copyY);
  if (s.cacheEnabled && !tinted && !plainCopy) {
    ScaledPictureCache::Key key;
    key.texture = &texture;
    key.version = texture.getVersion();
    key.textureRect[0] = textureRect.origin.x, key.textureRect[1] = textureRect.origin.y;
    key.textureRect[2] = textureRect.size.width, key.textureRect[3] = textureRect.size.height;
    key.dest[0] = localDest.origin.x, key.dest[1] = localDest.origin.y;
    key.dest[2] = localDest.size.width, key.dest[3] = localDest.size.height;
    key.matrix[0] = full.a, key.matrix[1] = full.b, key.matrix[2] = full.c;
    key.matrix[3] = full.d, key.matrix[4] = full.tx, key.matrix[5] = full.ty;
    key.region[0] = px, key.region[1] = py, key.region[2] = pw, key.region[3] = ph;
    key.rotated = rotated;
    ScaledPictureCache::Entry& entry = s.cache.touch(key, texture);
    if (!inDamage) return;
    // A picture where the last frame drew it (pre-scaled while it moved, the frame after a
    // motion stops) is as good as used twice: its copy is made now, so that the frame after
    // this one costs copies only.
    if (!entry.ready() && (entry.stable || motion == Motion::REST) && s.cache.fits(pw, ph)) {
      // The copy is what the direct draw below would put on a transparent target (a large one
      // drawn in bands at once on the workers, within 2 of it: see drawPictureRows).
      const int bands = int64_t(pw) * ph >= kBandedPixels ? kBands : 1;
      Image copy;
      if (bands == 1) {
        copy = Image::make(pw, ph);
      } else {
        // Each band clears its own rows (and takes their first page faults) on its thread.
        copy.width = pw, copy.height = ph, copy.stride = pw * 4;
        copy.pixels.resizeForOverwrite(size_t(copy.stride) * size_t(ph));
      }
      if (!copy.empty()) {
        auto band = [&](int b) {
          const int y0 = int(int64_t(ph) * b / bands), y1 = int(int64_t(ph) * (b + 1) / bands);
          if (bands > 1)
            std::memset(copy.pixels.data() + size_t(y0) * size_t(copy.stride), 0, size_t(y1 - y0) * size_t(copy.stride));
          drawPictureRows(copy, y0, y1, px, py, full, image, rx, ry, rw, rh, rotated, localDest);
        };
        if (bands == 1) band(0);
        else if (s.aheadEnabled) s.ahead.runBands(bands, band);
        else
          for (int b = 0; b < bands; ++b) band(b);
        s.cache.store(entry, std::move(copy));
      }
    }
    if (entry.ready()) {
      ++s.stats.cachedDraws;
      if (opacity == 255 && s.direct && s.target && entry.pixels.width == pw && entry.pixels.height == ph) {
        // Straight into the frame: opaque pixels copied (their alpha bytes are 255), others
        // blended row by row, runs of transparent ones skipped.
        const bool opaque = cairo_image_surface_get_format(entry.surface) == CAIRO_FORMAT_RGB24;
        cairo_surface_t* frame = cairo_get_target(s.cr);
        cairo_surface_flush(frame);
        const int xa = s.partial ? std::max(px, s.damageX0) : px, xb = s.partial ? std::min(px + pw, s.damageX1) : px + pw;
        const int ya = s.partial ? std::max(py, s.damageY0) : py, yb = s.partial ? std::min(py + ph, s.damageY1) : py + ph;
        for (int row = ya; row < yb && xa < xb; ++row)
          blendRowOver(s.target->pixels.data() + size_t(row) * size_t(s.target->stride) + size_t(xa) * 4,
                       entry.pixels.pixels.data() + size_t(row - py) * size_t(entry.pixels.stride) + size_t(xa - px) * 4,
                       xb - xa, opaque);
        cairo_surface_mark_dirty(frame);
        return;
      }
      cairo_save(s.cr);
      cairo_identity_matrix(s.cr);
      cairo_set_source_surface(s.cr, entry.surface, px, py);
      cairo_pattern_set_filter(cairo_get_source(s.cr), CAIRO_FILTER_NEAREST);
      cairo_rectangle(s.cr, px, py, pw, ph);
      if (opacity == 255) {
        cairo_fill(s.cr);
      } else {
        cairo_clip(s.cr);
        cairo_paint_with_alpha(s.cr, opacity / 255.0);
      }
      cairo_restore(s.cr);
      return;
    }
  }

  if (!inDamage) return;
  if (plainCopy && !tinted && opacity == 255 && s.direct && s.target && texture.isOpaque()) {
    // Opaque pixels 1:1 at whole pixels: rows copied straight into the frame (over an opaque
    // source, cairo's result is the source's bytes).
    copyRows(image, rx, ry, rw, rh, copyX, copyY);
    return;
  }
  if (plainCopy && !tinted && opacity == 255 && s.direct && s.target) {
    // The same 1:1 with transparent pixels: blended row by row, runs of transparent ones skipped.
    copyRows(image, rx, ry, rw, rh, copyX, copyY, true);
    return;
  }
  if (!tinted && opacity == 255 && s.direct && s.target && !s.partial && int64_t(pw) * ph >= kBandedPixels) {
    s.drawRowsBanded(py, ph, full, image, rx, ry, rw, rh, rotated, localDest);
    return;
  }
  cairo_save(s.cr);
  s.setMatrix(nodeToWorld);
  cairo_rectangle(s.cr, dx, dy, dw, dh);
  PicturePattern pattern(image, rx, ry, rw, rh, rotated, dx, dy, dw, dh);
  if (!tinted && opacity == 255) {
    // The common case: one fill, no clip (a clip costs a mask pass in cairo).
    cairo_set_source(s.cr, pattern.get());
    cairo_fill(s.cr);
  } else if (!tinted) {
    cairo_clip(s.cr);
    cairo_set_source(s.cr, pattern.get());
    cairo_paint_with_alpha(s.cr, opacity / 255.0);
  } else {
    cairo_clip(s.cr);
    cairo_push_group(s.cr);
    cairo_set_source(s.cr, pattern.get());
    cairo_paint(s.cr);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source_rgb(s.cr, tint.r / 255.0, tint.g / 255.0, tint.b / 255.0);
    cairo_paint(s.cr);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source(s.cr, pattern.get());
    cairo_paint(s.cr);
    cairo_pop_group_to_source(s.cr);
    cairo_set_operator(s.cr, CAIRO_OPERATOR_OVER);
    cairo_paint_with_alpha(s.cr, opacity / 255.0);
  }
  cairo_restore(s.cr);
}

// A large picture drawn exactly and straight into a whole frame (the first frame's ground layer
// and the lands' pictures, before any of them has a cached copy): kBands bands of its rows on the
// workers and this thread at once. The bands are the same with or without workers, so the pixels
// are; as with the copies, they differ from one pass by up to 2 per channel (drawPictureRows).
void CairoRenderer::Impl::drawRowsBanded(int py, int ph, const AffineTransform& full, const Image& image, int rx,
                                         int ry, int rw, int rh, bool rotated, const Rect& dest) {
  cairo_surface_t* frame = cairo_get_target(cr);
  cairo_surface_flush(frame);
  Image& pixels = *target;
  auto band = [&](int b) {
    drawPictureRows(pixels, py + int(int64_t(ph) * b / kBands), py + int(int64_t(ph) * (b + 1) / kBands), 0, 0, full,
                    image, rx, ry, rw, rh, rotated, dest);
  };
  if (aheadEnabled) {
    ahead.runBands(kBands, band);
  } else {
    for (int b = 0; b < kBands; ++b) band(b);
  }
  cairo_surface_mark_dirty(frame);
}

bool CairoRenderer::Impl::drawPrescaled(const Texture2D& texture, int rx, int ry, int rw, int rh, bool rotated,
                                        const Rect& localDest, const AffineTransform& full, uint8_t opacity,
                                        int motion) {
  Impl& s = *this;
  const Rect bounds = full.apply(localDest);
  // The size from the scale alone: the same bits wherever the picture is.
  const float w = std::fabs(full.a) * std::fabs(localDest.size.width);
  const float h = std::fabs(full.d) * std::fabs(localDest.size.height);
  if (!(w > 0.f && h > 0.f) || w > float(s.width) * 2 || h > float(s.height) * 2) return false;
  // A zooming picture takes the nearest size on the grid, about its centre (the height follows
  // the width, rounded to 1/256 pixel so that it too repeats exactly).
  const bool zooming = motion == int(Motion::ZOOMED);
  const float qw = zooming ? quantisedSize(w) : w;
  const float qh = zooming ? std::round(h * (qw / w) * 256.f) / 256.f : h;
  const PrescaledCopy recipe = pictureCopy(texture, rx, ry, rw, rh, rotated, localDest, full, qw, qh);
  PrescaledPictures::Entry* entry = s.prescaled.find(recipe.key);
  if (!entry) {
    // A copy that would not be kept is not made: the picture is drawn directly.
    if (!s.prescaled.fitsNow(size_t(std::ceil(qw)) * size_t(std::ceil(qh)) * 4)) return false;
    Image copy = recipe.make();
    if (copy.empty()) return false;
    entry = s.prescaled.store(recipe.key, std::move(copy));
    if (!entry) return false;
    ++s.stats.prescaledMade;
  }
  ++s.stats.prescaledDraws;
  // A moving picture goes to whole pixels with the frame's other moving pictures (snapX, snapY),
  // so that a layer moving by whole pixels keeps every one of its pictures' pixels.
  const double x = zooming ? std::round(bounds.getMinX() + (w - qw) / 2) : std::round(bounds.getMinX() - s.snapX);
  const double y = zooming ? std::round(bounds.getMinY() + (h - qh) / 2) : std::round(bounds.getMinY() - s.snapY);
  if (opacity == 255 && s.direct && s.target && std::fabs(x) < 1e6 && std::fabs(y) < 1e6) {
    // Straight into the frame, cut to the part being drawn.
    const int fx0 = s.partial ? s.damageX0 : 0, fy0 = s.partial ? s.damageY0 : 0;
    const int fx1 = s.partial ? s.damageX1 : s.width, fy1 = s.partial ? s.damageY1 : s.height;
    const int ix = int(x), iy = int(y);
    const int xa = std::max(fx0, ix), xb = std::min(fx1, ix + entry->pixels.width);
    const int ya = std::max(fy0, iy), yb = std::min(fy1, iy + entry->pixels.height);
    if (xa < xb && ya < yb && s.deferBlits) {
      s.blits.push_back({entry, ix, iy, xa, xb, ya, yb, true});
    } else if (xa < xb && ya < yb) {
      cairo_surface_t* frame = cairo_get_target(s.cr);
      cairo_surface_flush(frame);
      for (int row = ya; row < yb; ++row) {
        const std::pair<int, int>& span = entry->spans[size_t(row - iy)];
        const int from = std::max(xa, ix + span.first), to = std::min(xb, ix + span.second);
        if (from >= to) continue;
        blendRowOver(s.target->pixels.data() + size_t(row) * size_t(s.target->stride) + size_t(from) * 4,
                     entry->pixels.pixels.data() + size_t(row - iy) * size_t(entry->pixels.stride) +
                         size_t(from - ix) * 4,
                     to - from, entry->opaque);
      }
      cairo_surface_mark_dirty(frame);
    }
    return true;
  }
  s.flushBlits();
  cairo_save(s.cr);
  cairo_identity_matrix(s.cr);
  cairo_set_source_surface(s.cr, entry->surface, x, y);
  cairo_pattern_set_filter(cairo_get_source(s.cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(s.cr, x, y, entry->pixels.width, entry->pixels.height);
  if (opacity == 255) {
    cairo_fill(s.cr);
  } else {
    cairo_clip(s.cr);
    cairo_paint_with_alpha(s.cr, opacity / 255.0);
  }
  cairo_restore(s.cr);
  return true;
}

void CairoRenderer::Impl::drawTileGrid(const DrawCommand& c) {
  Impl& s = *this;
  const Texture2D& picture = *c.texture;
  const TileGrid& grid = *c.grid;
  const Rect& localDest = c.localDest;
  const AffineTransform& nodeToWorld = c.nodeToWorld;
  const uint8_t opacity = c.opacity;
  const Image& image = picture.getImage();
  const Rect whole(0.f, 0.f, float(image.width), float(image.height));
  const AffineTransform full = nodeToWorld.concat(s.worldToPixel);
  const bool usable = s.cr && s.cacheEnabled && !s.coverageOnly && opacity > 0 && !image.empty() &&
                      grid.columns > 0 && grid.rows > 0 && grid.cellWidth * grid.columns == image.width &&
                      grid.cellHeight * grid.rows == image.height &&
                      grid.cells.size() == size_t(grid.columns) * size_t(grid.rows) && full.b == 0.f &&
                      full.c == 0.f && full.a > 0.f && full.d < 0.f && finite(full) && localDest.size.width > 0.f &&
                      localDest.size.height > 0.f && std::isfinite(localDest.origin.x) &&
                      std::isfinite(localDest.origin.y);
  if (!usable) {
    drawTexture(c);
    return;
  }
  const PictureId id{&picture, picture.getVersion(), {0.f, 0.f, whole.size.width, whole.size.height},
                     {localDest.origin.x, localDest.origin.y, localDest.size.width, localDest.size.height}, false};
  const Motion motion = s.motionOf(id, full);
  if (motion == Motion::REST || motion == Motion::NEW) {
    drawTexture(c);
    return;
  }
  if (s.firstPass) s.placements[id].push_back(full);

  // Pixels of the frame per cell, and the layer's top-left corner snapped to a whole pixel.
  const double cellW = double(full.a) * localDest.size.width / grid.columns;
  const double cellH = -double(full.d) * localDest.size.height / grid.rows;
  const double snapX = motion == Motion::MOVED ? s.snapX : 0.0, snapY = motion == Motion::MOVED ? s.snapY : 0.0;
  const double left = std::round(double(full.a) * localDest.origin.x + full.tx - snapX);
  const double top = std::round(double(full.d) * (double(localDest.origin.y) + localDest.size.height) + full.ty - snapY);
  if (!(cellW >= 0.5 && cellH >= 0.5) || cellW > s.width || cellH > s.height) {
    drawTexture(c);
    return;
  }
  // Edges are clamped (against int overflow) only beyond a cell off the frame: a cell reaching
  // into the frame keeps its true top-left corner, which its tile's pixels are read from.
  const double marginX = 2 * std::ceil(cellW) + 4, marginY = 2 * std::ceil(cellH) + 4;
  auto edgeX = [&](int c) {
    return int(std::max(-marginX, std::min(double(s.width) + marginX, left + std::round(c * cellW))));
  };
  auto edgeY = [&](int r) {
    return int(std::max(-marginY, std::min(double(s.height) + marginY, top + std::round(r * cellH))));
  };
  // The pixels to fill: the frame, or the part of it drawn again.
  const int fx0 = s.partial ? s.damageX0 : 0, fy0 = s.partial ? s.damageY0 : 0;
  const int fx1 = s.partial ? s.damageX1 : s.width, fy1 = s.partial ? s.damageY1 : s.height;
  const int c0 = std::max(0, int(std::floor((fx0 - left) / cellW)) - 1);
  const int c1 = std::min(grid.columns, int(std::ceil((fx1 - left) / cellW)) + 1);
  const int r0 = std::max(0, int(std::floor((fy0 - top) / cellH)) - 1);
  const int r1 = std::min(grid.rows, int(std::ceil((fy1 - top) / cellH)) + 1);
  if (c0 >= c1 || r0 >= r1) {
    ++s.stats.culled;
    return;
  }
  // The tiles at this zoom, each a little larger than a cell and filled to its edges, so a cell
  // one pixel wider than the tile's exact size shows no seam.
  std::vector<PrescaledPictures::Entry*> scaled(grid.tiles.size(), nullptr);
  for (size_t t = 0; t < grid.tiles.size(); ++t) {
    const Texture2D* tile = grid.tiles[t];
    if (!tile || tile->getImage().empty()) continue;
    // While zooming, the tiles take the nearest size on the grid of zooming pictures (at most
    // one per cent off, less than a pixel a cell), so a pinch makes new tiles every twenty
    // frames or so; the cells themselves stay at their exact pitch.
    const double tileW = motion == Motion::ZOOMED ? quantisedSize(float(cellW)) : cellW;
    const double tileH = motion == Motion::ZOOMED ? tileW * cellH / cellW : cellH;
    const PrescaledCopy recipe = tileCopy(*tile, grid, tileW, tileH);
    PrescaledPictures::Entry* entry = s.prescaled.find(recipe.key);
    if (!entry) {
      Image copy = recipe.make();
      if (!copy.empty()) {
        entry = s.prescaled.store(recipe.key, std::move(copy));
        ++s.stats.prescaledMade;
      }
    }
    if (!entry) {
      // The tiles at this zoom do not fit the budget: the whole picture, drawn exactly.
      if (s.firstPass) s.placements[id].pop_back();
      drawTexture(c);
      return;
    }
    scaled[t] = entry;
  }

  ++s.stats.drawCalls;
  ++s.stats.prescaledDraws;
  const bool covers = s.direct && opacity == 255 && grid.opaque && left <= fx0 && top <= fy0 &&
                      edgeX(grid.columns) >= fx1 && edgeY(grid.rows) >= fy1;
  s.beforeDraw(covers);

  cairo_surface_t* frameSurface = cairo_get_target(s.cr);
  bool touched = false;  // pixels written past cairo, to be announced to it
  for (int r = r0; r < r1; ++r) {
    const int y = edgeY(r), yEnd = edgeY(r + 1);
    const int ya = std::max(fy0, y), yb = std::min(fy1, yEnd);
    if (ya >= yb) continue;
    for (int c = c0; c < c1; ++c) {
      const int32_t index = grid.cells[size_t(r) * size_t(grid.columns) + size_t(c)];
      if (index < 0 || size_t(index) >= scaled.size() || !scaled[size_t(index)]) continue;
      PrescaledPictures::Entry* tile = scaled[size_t(index)];
      const int x = edgeX(c), xEnd = std::min(edgeX(c + 1), x + tile->pixels.width);
      const int xa = std::max(fx0, x), xb = std::min(fx1, xEnd);
      if (xa >= xb) continue;
      const int yc = std::min(yb, y + tile->pixels.height);
      if (s.direct && opacity == 255 && tile->opaque && s.target && s.deferBlits) {
        s.blits.push_back({tile, x, y, xa, xb, ya, yc, false});
        continue;
      }
      if (s.direct && opacity == 255 && tile->opaque && s.target) {
        // An opaque tile straight into the frame: row copies.
        if (!touched) cairo_surface_flush(frameSurface), touched = true;
        for (int row = ya; row < yc; ++row)
          std::memcpy(s.target->pixels.data() + size_t(row) * size_t(s.target->stride) + size_t(xa) * 4,
                      tile->pixels.pixels.data() + size_t(row - y) * size_t(tile->pixels.stride) + size_t(xa - x) * 4,
                      size_t(xb - xa) * 4);
        continue;
      }
      if (touched) cairo_surface_mark_dirty(frameSurface), touched = false;
      s.flushBlits();
      cairo_save(s.cr);
      cairo_identity_matrix(s.cr);
      cairo_set_source_surface(s.cr, tile->surface, x, y);
      cairo_rectangle(s.cr, xa, ya, xb - xa, yc - ya);
      if (opacity == 255) {
        cairo_fill(s.cr);
      } else {
        cairo_clip(s.cr);
        cairo_paint_with_alpha(s.cr, opacity / 255.0);
      }
      cairo_restore(s.cr);
    }
  }
  if (touched) cairo_surface_mark_dirty(frameSurface);
}

void CairoRenderer::Impl::flushBlits() {
  if (blits.empty()) return;
  cairo_surface_t* frame = cr ? cairo_get_target(cr) : nullptr;
  if (frame) cairo_surface_flush(frame);
  uint8_t* pixels = target->pixels.data();
  const size_t stride = size_t(target->stride);
  int y0 = height, y1 = 0;
  size_t area = 0;
  for (const Blit& b : blits) {
    y0 = std::min(y0, b.y0), y1 = std::max(y1, b.y1);
    area += size_t(b.x1 - b.x0) * size_t(b.y1 - b.y0);
  }
  auto rows = [&](int from, int to) {
    for (const Blit& b : blits) {
      const Image& copy = b.entry->pixels;
      for (int row = std::max(from, b.y0), end = std::min(to, b.y1); row < end; ++row) {
        const uint8_t* source = copy.pixels.data() + size_t(row - b.y) * size_t(copy.stride);
        if (!b.spans) {
          std::memcpy(pixels + size_t(row) * stride + size_t(b.x0) * 4, source + size_t(b.x0 - b.x) * 4,
                      size_t(b.x1 - b.x0) * 4);
          continue;
        }
        const std::pair<int, int>& span = b.entry->spans[size_t(row - b.y)];
        const int a = std::max(b.x0, b.x + span.first), z = std::min(b.x1, b.x + span.second);
        if (a < z)
          blendRowOver(pixels + size_t(row) * stride + size_t(a) * 4, source + size_t(a - b.x) * 4, z - a,
                       b.entry->opaque);
      }
    }
  };
  // Bands only where they pay for waking the workers: a quarter of a frame's pixels or more.
  if (aheadEnabled && area * 4 >= size_t(width) * size_t(height) && y1 - y0 >= kBands) {
    ahead.runBands(kBands, [&](int band) {
      rows(y0 + int(int64_t(y1 - y0) * band / kBands), y0 + int(int64_t(y1 - y0) * (band + 1) / kBands));
    });
  } else {
    rows(y0, y1);
  }
  blits.clear();
  if (frame) cairo_surface_mark_dirty(frame);
}

// Ahead of a pinch: each zooming picture and tile layer of this frame is pre-scaled on the
// worker at the next size of the grid in the direction it zooms (the step the next frames reach
// first), with the recipe the frame that needs it would use (pictureCopy, tileCopy). Only what
// fits the budget beside this frame's copies, and one frame's bytes at most per frame.
void CairoRenderer::Impl::prescaleAhead() {
  Impl& s = *this;
  // Beside what the last frame used (this frame's copies, nearly), within the budget.
  const size_t frameBytes = size_t(s.width) * size_t(s.height) * 4;
  const size_t used = s.prescaled.recentBytes();
  const size_t room = std::min(frameBytes, s.prescaled.budget() > used ? s.prescaled.budget() - used : 0);
  size_t asked = 0;
  auto ask = [&](const PrescaledCopy& copy, double w, double h) {
    const size_t bytes = size_t(std::ceil(w)) * size_t(std::ceil(h)) * 4;
    if (asked + bytes > room || s.prescaled.contains(copy.key)) return;
    if (s.ahead.submit(copy)) asked += bytes;
  };
  // The next step of each in the first round; in the second, for pictures zooming by more than
  // half a step a frame, the step after.
  for (int round = 1; round <= 2; ++round) {
    for (const DrawCommand& c : s.record.commands) {
      if (c.kind != DrawCommand::Kind::TEXTURE || !c.texture || c.texture->getImage().empty() || c.opacity == 0)
        continue;
      const AffineTransform& full = c.full;
      if (!axisAligned(full) || !drawable(full)) continue;
      const bool tinted = !(c.tint.r == 255 && c.tint.g == 255 && c.tint.b == 255);
      if (tinted) continue;
      // Pictures well off the frame are left to the frame that shows them.
      const Rect bounds = full.apply(c.localDest);
      if (bounds.getMaxX() < -s.width / 2.f || bounds.getMinX() > s.width * 1.5f ||
          bounds.getMaxY() < -s.height / 2.f || bounds.getMinY() > s.height * 1.5f)
        continue;
      const Image& image = c.texture->getImage();
      PictureId id = pictureOf(c);
      if (c.grid) {
        id.rect[0] = id.rect[1] = 0.f, id.rect[2] = float(image.width), id.rect[3] = float(image.height);
        id.rotated = false;
      }
      if (motionOf(id, full) != Motion::ZOOMED) continue;
      const auto last = s.lastPlacements.find(id);
      if (last == s.lastPlacements.end() || last->second.empty()) continue;
      const float before = std::fabs(last->second.front().a), now = std::fabs(full.a);
      if (!(before > 0.f)) continue;
      const bool fast = std::fabs(std::log2(now / before)) * 32.f > 0.5f;
      if (round == 2 && !fast) continue;
      const float step = (now > before ? 1.f : -1.f) * float(round);
      if (!c.grid) {
        const float w = now * std::fabs(c.localDest.size.width);
        const float h = std::fabs(full.d) * std::fabs(c.localDest.size.height);
        if (!(w > 1.f && h > 0.f)) continue;
        const float qw = gridSize(gridIndex(w) + step);
        const float qh = std::round(h * (qw / w) * 256.f) / 256.f;
        if (qw > float(s.width) * 2 || qh > float(s.height) * 2) continue;
        ask(pictureCopy(*c.texture, c.regionX, c.regionY, c.regionW, c.regionH, c.rotated, c.localDest, full, qw,
                        qh),
            qw, qh);
        continue;
      }
      const TileGrid& grid = *c.grid;
      if (grid.columns <= 0 || grid.rows <= 0 || full.a <= 0.f || full.d >= 0.f) continue;
      const double cellW = double(full.a) * c.localDest.size.width / grid.columns;
      const double cellH = -double(full.d) * c.localDest.size.height / grid.rows;
      if (!(cellW > 1.0 && cellH >= 0.5) || cellW > s.width || cellH > s.height) continue;
      const double tileW = gridSize(gridIndex(float(cellW)) + step), tileH = tileW * cellH / cellW;
      for (const Texture2D* tile : grid.tiles)
        if (tile && !tile->getImage().empty())
          ask(tileCopy(*tile, grid, tileW, tileH), PrescaledCopy::tileExtent(float(tileW)),
              PrescaledCopy::tileExtent(float(tileH)));
    }
  }
}

// What the worker made while the frame was drawn, stored as if made now (and nothing of it
// still being read once render returns).
void CairoRenderer::Impl::storeAhead() {
  for (PrescaleWorker::Made& made : ahead.collect(aheadWaitsForAll)) {
    if (prescaled.contains(made.key)) continue;
    if (prescaled.store(made.key, std::move(made.pixels), std::move(made.shape))) ++stats.prescaledAhead;
  }
}

void CairoRenderer::Impl::fillPolygon(const DrawCommand& c, const Vec2* points) {
  Impl& s = *this;
  const int count = c.pointCount;
  const Color4F fill = c.fill, border = c.border;
  const float borderWidth = c.borderWidth;
  const AffineTransform& nodeToWorld = c.nodeToWorld;
  const uint8_t opacity = c.opacity;
  if (!s.cr) return;
  s.beforeDraw(false);
  if (!s.beginDraw(nodeToWorld)) return;
  ++s.stats.drawCalls;
  cairo_move_to(s.cr, points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) cairo_line_to(s.cr, points[i].x, points[i].y);
  cairo_close_path(s.cr);
  s.setColor(fill, opacity);
  const bool stroke = std::isfinite(borderWidth) && borderWidth > 0.f;
  if (stroke) {
    cairo_fill_preserve(s.cr);
    cairo_set_line_width(s.cr, borderWidth);
    cairo_set_line_join(s.cr, CAIRO_LINE_JOIN_MITER);
    s.setColor(border, opacity);
    cairo_stroke(s.cr);
  } else {
    cairo_fill(s.cr);
  }
  cairo_restore(s.cr);
}

void CairoRenderer::Impl::fillCircle(const DrawCommand& c) {
  Impl& s = *this;
  const Vec2& center = c.center;
  const float radius = c.radius;
  const Color4F fill = c.fill;
  const AffineTransform& nodeToWorld = c.nodeToWorld;
  const uint8_t opacity = c.opacity;
  if (!s.cr) return;
  s.beforeDraw(false);
  if (!s.beginDraw(nodeToWorld)) return;
  ++s.stats.drawCalls;
  cairo_arc(s.cr, center.x, center.y, radius, 0, 2 * M_PI);
  s.setColor(fill, opacity);
  cairo_fill(s.cr);
  cairo_restore(s.cr);
}

void CairoRenderer::Impl::fillRect(const DrawCommand& c) {
  Impl& s = *this;
  const Rect& rect = c.rect;
  const Color4B color = c.color;
  const AffineTransform& nodeToWorld = c.nodeToWorld;
  const uint8_t opacity = c.opacity;
  if (!s.cr) return;
  s.beforeDraw(false);
  const AffineTransform full = nodeToWorld.concat(s.worldToPixel);
  if (s.direct && s.target && !s.partial && !s.coverageOnly && drawable(full) && axisAligned(full)) {
    // A large rectangle (a veil over the frame) is filled in bands of rows at once, each over
    // its own rows of the frame: its edges' coverage is worked out per pixel, so the pixels are
    // those of one fill.
    const Rect bounds = full.apply(rect);
    const double y0 = std::max(0.0, std::floor(double(bounds.getMinY())));
    const double y1 = std::min(double(s.height), std::ceil(double(bounds.getMaxY())));
    const double x0 = std::max(0.0, std::floor(double(bounds.getMinX())));
    const double x1 = std::min(double(s.width), std::ceil(double(bounds.getMaxX())));
    if (x1 > x0 && y1 > y0 && (x1 - x0) * (y1 - y0) >= double(kBandedPixels)) {
      ++s.stats.drawCalls;
      s.flushBlits();
      cairo_surface_t* frame = cairo_get_target(s.cr);
      cairo_surface_flush(frame);
      const int top = int(y0), rows = int(y1 - y0);
      const Color4F f(color);
      Image& pixels = *s.target;
      auto band = [&](int b) {
        const int ya = top + int(int64_t(rows) * b / kBands), yb = top + int(int64_t(rows) * (b + 1) / kBands);
        if (ya >= yb) return;
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            pixels.pixels.data() + size_t(ya) * size_t(pixels.stride), CAIRO_FORMAT_ARGB32, pixels.width, yb - ya,
            pixels.stride);
        cairo_surface_set_device_offset(surface, 0, -ya);
        cairo_t* cr = cairo_create(surface);
        const cairo_matrix_t m = toCairo(full);
        cairo_set_matrix(cr, &m);
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_set_source_rgba(cr, clamp01(f.r), clamp01(f.g), clamp01(f.b), clamp01(f.a) * opacity / 255.0);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
      };
      if (s.aheadEnabled) {
        s.ahead.runBands(kBands, band);
      } else {
        for (int b = 0; b < kBands; ++b) band(b);
      }
      cairo_surface_mark_dirty(frame);
      return;
    }
  }
  if (!s.beginDraw(nodeToWorld)) return;
  ++s.stats.drawCalls;
  cairo_rectangle(s.cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  s.setColor(Color4F(color), opacity);
  cairo_fill(s.cr);
  cairo_restore(s.cr);
}

void CairoRenderer::Impl::drawText(const DrawCommand& c, const FrameRecord::Text& text) {
  Impl& s = *this;
  const TextStyle& style = text.style;
  const AffineTransform& nodeToWorld = c.nodeToWorld;
  const uint8_t opacity = c.opacity;
  if (!s.cr) return;
  PangoLayout* layout = textLayout(c, text);
  if (s.partial) {
    // A text away from the part drawn again is left out: laying out its glyphs costs more than
    // the test (a partial frame is drawn a rectangle at a time, each pass meeting every text).
    double x0, y0, x1, y1;
    if (textPixels(c, style, layout, nodeToWorld.concat(s.worldToPixel), x0, y0, x1, y1) &&
        !s.touchesDamage(x0, y0, x1, y1))
      return;
  }
  s.beforeDraw(false);
  if (!s.beginDraw(nodeToWorld)) return;
  ++s.stats.drawCalls;
  cairo_translate(s.cr, 0, textTop(c, style, layout));
  cairo_scale(s.cr, 1, -1);  // pango lays out downward
  s.setColor(Color4F(style.color), opacity);
  pango_cairo_show_layout(s.cr, layout);
  cairo_restore(s.cr);
}

void CairoRenderer::Impl::noteCalls(const FrameRecord& r) {
  calls.assign(r.commands.size(), SnappedDamage::Call());
  snapX = snapY = 0;
  bool first = true;
  for (size_t i = 0; i < r.commands.size(); ++i) {
    const DrawCommand& c = r.commands[i];
    if (c.kind != DrawCommand::Kind::TEXTURE || !c.texture || c.motionByte >= r.key.size() || !r.key[c.motionByte])
      continue;
    if (motionOf(pictureOf(c), c.full) != Motion::MOVED) continue;
    // The exact top-left corner, as drawTileGrid and drawPrescaled work it out.
    double x = 0, y = 0;
    if (c.grid) {
      x = double(c.full.a) * c.localDest.origin.x + c.full.tx;
      y = double(c.full.d) * (double(c.localDest.origin.y) + c.localDest.size.height) + c.full.ty;
    } else {
      const Rect bounds = c.full.apply(c.localDest);
      x = bounds.getMinX(), y = bounds.getMinY();
    }
    if (!(std::fabs(x) < 1e8 && std::fabs(y) < 1e8)) continue;
    if (first) {
      snapX = x - std::round(x), snapY = y - std::round(y);
      first = false;
    }
    SnappedDamage::Call& call = calls[i];
    call.moving = true;
    // On the frame, with room for the snap to whole pixels and a tile's extra pixel.
    const Rect bounds = c.full.apply(c.localDest);
    call.onFrame = bounds.getMaxX() > -2.f && bounds.getMinX() < float(width) + 2.f && bounds.getMaxY() > -2.f &&
                   bounds.getMinY() < float(height) + 2.f;
    call.x = int64_t(std::round(x - snapX));
    call.y = int64_t(std::round(y - snapY));
    call.ready = prescaledReady(c);
  }
}

bool CairoRenderer::Impl::prescaledReady(const DrawCommand& c) {
  const AffineTransform& full = c.full;
  if (c.grid) {
    // The tiles as drawTileGrid makes them for a layer that moved at the same scale.
    const TileGrid& grid = *c.grid;
    const Image& image = c.texture->getImage();
    if (!(full.a > 0.f && full.d < 0.f && full.b == 0.f && full.c == 0.f) || c.opacity == 0 || grid.columns <= 0 ||
        grid.rows <= 0 || grid.cellWidth * grid.columns != image.width || grid.cellHeight * grid.rows != image.height ||
        grid.cells.size() != size_t(grid.columns) * size_t(grid.rows))
      return false;
    const double cellW = double(full.a) * c.localDest.size.width / grid.columns;
    const double cellH = -double(full.d) * c.localDest.size.height / grid.rows;
    if (!(cellW >= 0.5 && cellH >= 0.5) || cellW > width || cellH > height) return false;
    for (const Texture2D* tile : grid.tiles) {
      if (!tile || tile->getImage().empty()) continue;
      if (!prescaled.find(tileCopy(*tile, grid, cellW, cellH).key)) return false;
    }
    return true;
  }
  // The copy as drawPrescaled makes it for a picture that moved at the same scale.
  const float w = std::fabs(full.a) * std::fabs(c.localDest.size.width);
  const float h = std::fabs(full.d) * std::fabs(c.localDest.size.height);
  if (!(w > 0.f && h > 0.f) || w > float(width) * 2 || h > float(height) * 2) return false;
  const PrescaledCopy recipe =
      pictureCopy(*c.texture, c.regionX, c.regionY, c.regionW, c.regionH, c.rotated, c.localDest, full, w, h);
  return prescaled.find(recipe.key) != nullptr;
}

}  // namespace engine
