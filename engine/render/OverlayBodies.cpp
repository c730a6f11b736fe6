// OverlayBodies: finding a dialog's opaque body, and keeping its pixels.
#include "engine/render/OverlayBodies.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gfx/Texture2D.h"

namespace engine {

namespace {

// Finds the band of frame rows that one still, opaque picture covers completely, and keeps the
// finished pixels of that rectangle for reuse. plan() picks the picture and the rectangle, with
// runsOf() telling which texels of each row are opaque, and builds a byte key from the record.
// find() looks that key up and store() copies the rectangle out of a frame. The key takes in each
// call from the picture to the end of the record, so the frame given to store() must already show
// them all.
constexpr size_t kRunsKept = 8;

}  // namespace

// The returned reference points into runs_, which a later call may shift or reallocate, so it must
// be used before the next call. The texture's version is part of the match, so a changed version
// gets its rows measured again.
const OverlayBodies::OpaqueRuns& OverlayBodies::runsOf(const DrawCommand& c) {
  const Texture2D& texture = *c.texture;
  const int region[4] = {c.regionX, c.regionY, c.regionW, c.regionH};
  for (OpaqueRuns& r : runs_)
    if (r.texture == &texture && r.version == texture.getVersion() && std::memcmp(r.region, region, sizeof region) == 0)
      return r;
  // Drops the entry made first; a hit does not move an entry back in line.
  if (runs_.size() >= kRunsKept) runs_.erase(runs_.begin());
  OpaqueRuns made;
  made.texture = &texture;
  made.version = texture.getVersion();
  std::memcpy(made.region, region, sizeof region);
  const Image& image = texture.getImage();
  // One half-open run per texel row, counted from the region's top. plan() has already refused a
  // height of zero or less, which matters because a negative one would become huge as size_t.
  made.runs.resize(size_t(c.regionH), {0, 0});
  for (int t = 0; t < c.regionH; ++t) {
    if (texture.isOpaque()) {
      made.runs[size_t(t)] = {0, c.regionW};
      continue;
    }
    const uint8_t* row = image.pixels.data() + size_t(c.regionY + t) * size_t(image.stride) + size_t(c.regionX) * 4;
    // Most rows of a body are opaque from end to end: one pass the compiler vectorises tells.
    uint32_t all = 0xFFFFFFFFu;
    for (int x = 0; x < c.regionW; ++x) all &= loadPixel(row + size_t(x) * 4);
    if ((all >> 24) == 0xFF) {
      made.runs[size_t(t)] = {0, c.regionW};
      continue;
    }
    int best = 0, bestFirst = 0, first = 0;
    // The extra step at x == regionW closes a run that reaches the right edge. With six texels of
    // which only number 2 is not opaque, x = 2 closes a run of 2 and x = 6 one of 3, giving {3,
    // 6}. A row without opaque texels stays {0, 0}, which no span can fit.
    for (int x = 0; x <= c.regionW; ++x) {
      if (x < c.regionW && (loadPixel(row + size_t(x) * 4) >> 24) == 0xFF) continue;
      if (x - first > best) best = x - first, bestFirst = first;
      first = x + 1;
    }
    made.runs[size_t(t)] = {bestFirst, bestFirst + best};
  }
  runs_.push_back(std::move(made));
  return runs_.back();
}

bool OverlayBodies::plan(const FrameRecord& record, size_t from, const AffineTransform& worldToPixel, int width,
                         int height, Plan& out) {
  // The first picture at the top level from `from` on.
  size_t at = record.commands.size();
  int depth = 0;
  // Pictures inside a clip or a faded scene are passed over, since their own alpha does not tell
  // what reaches the frame.
  for (size_t i = from; i < record.commands.size() && at == record.commands.size(); ++i) {
    const DrawCommand::Kind kind = record.commands[i].kind;
    if (kind == DrawCommand::Kind::CLIP || kind == DrawCommand::Kind::FADE_SCENE) ++depth;
    if (kind == DrawCommand::Kind::CLIP_END || kind == DrawCommand::Kind::FADE_END) --depth;
    if (kind == DrawCommand::Kind::TEXTURE && depth == 0) at = i;
  }
  if (at == record.commands.size() || at >= record.spans.size()) return false;
  const DrawCommand& c = record.commands[at];
  const bool tinted = !(c.tint.r == 255 && c.tint.g == 255 && c.tint.b == 255);
  if (c.grid || c.rotated || tinted || c.opacity != 255 || !c.texture || c.texture->getImage().empty() ||
      c.regionW <= 0 || c.regionH <= 0 || c.motionByte >= record.key.size() || record.key[c.motionByte] != 0)
    return false;
  const AffineTransform full = c.nodeToWorld.concat(worldToPixel);
  const double dx = c.localDest.origin.x, dy = c.localDest.origin.y;
  const double dw = c.localDest.size.width, dh = c.localDest.size.height;
  // Only an upright, unmirrored picture passes: node y runs up and pixel y down, hence d < 0.
  // Written as negated comparisons, the tests turn away NaN too.
  if (full.b != 0.f || full.c != 0.f || !(full.a > 0.f) || !(full.d < 0.f) || !(dw > 0) || !(dh > 0)) return false;
  // Frame pixels wholly inside the picture, within the frame.
  const double left = full.a * dx + full.tx, right = full.a * (dx + dw) + full.tx;
  // The picture's upper edge is its largest node y. With d = -1, ty = 600, dy = 100 and dh = 200,
  // top is 300 and bottom 500.
  const double top = full.d * (dy + dh) + full.ty, bottom = full.d * dy + full.ty;
  if (!(std::isfinite(left) && std::isfinite(right) && std::isfinite(top) && std::isfinite(bottom))) return false;
  // (cairo rounds edges to the nearest 1/256 pixel: an edge at or before a pixel boundary
  // covers the pixel after it whole.)
  const int x0 = int(std::max(0.0, std::ceil(left))), x1 = int(std::min(double(width), std::floor(right)));
  const int y0 = int(std::max(0.0, std::ceil(top))), y1 = int(std::min(double(height), std::floor(bottom)));
  if (x0 >= x1 || y0 >= y1) return false;
  // Texels per frame pixel, and how far past its sample point the filter reads (bilinear: one
  // texel; box-filtered when drawn smaller: the texels a pixel covers), with a texel to spare.
  const double perPixelX = c.regionW / (right - left), perPixelY = c.regionH / (bottom - top);
  // A region 200 texels wide drawn over 100 pixels has 2 texels per pixel, so reachX is 3.
  const int reachX = int(std::ceil(std::max(1.0, perPixelX))) + 1, reachY = int(std::ceil(std::max(1.0, perPixelY))) + 1;
  auto texelX = [&](double pixel) { return (pixel - left) * perPixelX; };
  auto texelY = [&](double pixel) { return (pixel - top) * perPixelY; };
  const int ua = std::max(0, int(std::floor(texelX(x0 + 0.5))) - reachX);
  const int ub = std::min(c.regionW, int(std::floor(texelX(x1 - 0.5))) + reachX + 1);
  const OpaqueRuns& runs = runsOf(c);
  // The longest band of frame rows every texel row under which is opaque across [ua, ub).
  int bestFirst = 0, best = 0, first = y0;
  // The pass at y == y1 counts as not opaque and so closes a band that runs to the last row.
  for (int y = y0; y <= y1; ++y) {
    bool opaque = y < y1;
    if (opaque) {
      const double v = texelY(y + 0.5);
      const int ta = std::max(0, int(std::floor(v)) - reachY), tb = std::min(c.regionH, int(std::floor(v)) + reachY + 1);
      for (int t = ta; t < tb && opaque; ++t) opaque = runs.runs[size_t(t)].first <= ua && runs.runs[size_t(t)].second >= ub;
    }
    if (opaque) continue;
    if (y - first > best) best = y - first, bestFirst = first;
    first = y + 1;
  }
  // A band under an eighth of the frame is not kept: at 800 by 600 that is 60000 pixels, so a body
  // 400 wide needs 150 rows.
  if (double(best) * (x1 - x0) < double(width) * height / 8) return false;
  out.rect = {x0, bestFirst, x1, bestFirst + best};
  const size_t begin = record.spans[at].begin;
  out.key.assign(record.key.begin(), record.key.begin() + long(record.headerBytes));
  const int r[4] = {out.rect.x0, out.rect.y0, out.rect.x1, out.rect.y1};
  const auto* rb = reinterpret_cast<const unsigned char*>(r);
  out.key.insert(out.key.end(), rb, rb + sizeof r);
  // Calls before the picture are left out of the key, because its opaque texels hide whatever they
  // drew inside the rectangle.
  out.key.insert(out.key.end(), record.key.begin() + long(begin), record.key.end());
  return true;
}

// Keys are compared byte for byte. A hit renews the entry's place in the eviction order, and the
// pointer is good only until a later store(), which may overwrite that entry.
const Image* OverlayBodies::find(const Plan& plan) {
  for (Entry& e : entries_) {
    if (e.plan.key != plan.key) continue;
    e.used = ++clock_;
    return &e.pixels;
  }
  return nullptr;
}

void OverlayBodies::store(const Plan& plan, const Image& frame) {
  const FrameRecord::PixelRect& r = plan.rect;
  if (r.x0 < 0 || r.y0 < 0 || r.x1 > frame.width || r.y1 > frame.height || r.x0 >= r.x1 || r.y0 >= r.y1) return;
  Image pixels = Image::make(r.x1 - r.x0, r.y1 - r.y0);
  if (pixels.empty()) return;
  for (int y = r.y0; y < r.y1; ++y)
    std::memcpy(pixels.pixels.data() + size_t(y - r.y0) * size_t(pixels.stride),
                frame.pixels.data() + size_t(y) * size_t(frame.stride) + size_t(r.x0) * 4, size_t(r.x1 - r.x0) * 4);
  auto slot = entries_.end();
  // An entry with the same key is overwritten, so no key is held twice.
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->plan.key == plan.key) slot = it;
  if (slot == entries_.end()) {
    if (entries_.size() < kEntries) {
      entries_.emplace_back();
      slot = entries_.end() - 1;
    } else {
      // With every slot taken, the entry with the lowest clock value, the one longest unused,
      // gives way.
      slot = std::min_element(entries_.begin(), entries_.end(),
                              [](const Entry& a, const Entry& b) { return a.used < b.used; });
    }
  }
  slot->plan = plan;
  slot->pixels = std::move(pixels);
  slot->used = ++clock_;
}

// Counts pixel buffers only, not the keys or the opaque runs.
size_t OverlayBodies::bytes() const {
  size_t total = 0;
  for (const Entry& e : entries_) total += e.pixels.pixels.size();
  return total;
}

}  // namespace engine
