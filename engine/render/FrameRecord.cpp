// FrameRecord: clearing and the damage between two frames.
#include "engine/render/FrameRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

void FrameRecord::clear() {
  commands.clear();
  spans.clear();
  points.clear();
  texts.clear();
  key.clear();
  headerBytes = 0;
}

namespace {

using PixelRect = FrameRecord::PixelRect;

double area(const PixelRect& r) { return double(r.x1 - r.x0) * double(r.y1 - r.y0); }

PixelRect united(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool overlap(const PixelRect& a, const PixelRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Two rectangles are better drawn as one when they overlap or when the one around them covers
// little more than they do (each rectangle is a pass over the frame record).
constexpr double kPassPixels = 64.0 * 64.0;
bool worthMerging(const PixelRect& a, const PixelRect& b) {
  return overlap(a, b) || area(united(a, b)) <= area(a) + area(b) + kPassPixels;
}

// Merges until no two rectangles are worth drawing apart; then, past `most`, the pair whose
// union adds the fewest pixels, and past four times `most` (many small changes all over) the
// box around them all.
void mergeRects(std::vector<PixelRect>& rects, size_t most) {
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < rects.size(); ++i) {
      for (size_t j = i + 1; j < rects.size();) {
        if (!worthMerging(rects[i], rects[j])) {
          ++j;
          continue;
        }
        rects[i] = united(rects[i], rects[j]);
        rects[j] = rects.back();
        rects.pop_back();
        merged = true;
      }
    }
  }
  if (rects.size() > 4 * most) {
    PixelRect all = rects.front();
    for (const PixelRect& r : rects) all = united(all, r);
    rects.assign(1, all);
  }
  while (rects.size() > most) {
    size_t bi = 0, bj = 1;
    double best = 1e300;
    for (size_t i = 0; i < rects.size(); ++i) {
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const double added = area(united(rects[i], rects[j])) - area(rects[i]) - area(rects[j]);
        if (added < best) best = added, bi = i, bj = j;
      }
    }
    rects[bi] = united(rects[bi], rects[bj]);
    rects[bj] = rects.back();
    rects.pop_back();
  }
}

}  // namespace

bool FrameRecord::damage(const FrameRecord& last, int width, int height, std::vector<PixelRect>& rects) const {
  return damageUpTo(last, width, height, rects, 0.5);
}

bool FrameRecord::damageUpTo(const FrameRecord& last, int width, int height, std::vector<PixelRect>& rects,
                             double share) const {
  rects.clear();
  if (headerBytes > key.size() || headerBytes > last.key.size() ||
      std::memcmp(key.data(), last.key.data(), headerBytes) != 0)
    return false;
  const size_t n = spans.size(), m = last.spans.size();
  // Calls added or removed (a coin thrown or landed) leave the others in their order: up to this
  // many are looked past to pair the rest with their equals.
  constexpr size_t kMostAddedOrRemoved = 64;
  if (n > m + kMostAddedOrRemoved || m > n + kMostAddedOrRemoved) return false;
  auto same = [&](size_t i, size_t j) {
    const size_t nowEnd = i + 1 < n ? spans[i + 1].begin : key.size();
    const size_t wasEnd = j + 1 < m ? last.spans[j + 1].begin : last.key.size();
    return nowEnd - spans[i].begin == wasEnd - last.spans[j].begin &&
           std::memcmp(key.data() + spans[i].begin, last.key.data() + last.spans[j].begin, nowEnd - spans[i].begin) == 0;
  };
  // The pixels a call that is not paired with its equal can touch are drawn again; false when it
  // has no known extent.
  auto changed = [&](const Span& c) {
    if (!c.bounded) return false;
    if (!(std::isfinite(c.x0) && std::isfinite(c.y0) && std::isfinite(c.x1) && std::isfinite(c.y1))) return false;
    const PixelRect r{int(std::max(0.0, std::floor(double(c.x0)))), int(std::max(0.0, std::floor(double(c.y0)))),
                      int(std::min(double(width), std::ceil(double(c.x1)))),
                      int(std::min(double(height), std::ceil(double(c.y1))))};
    if (r.x1 > r.x0 && r.y1 > r.y0) rects.push_back(r);
    return true;
  };
  // Pairs equal calls in drawing order; where the two differ, calls one record has beyond the
  // other are taken as added (or removed) when the next pair follows them, else the two are a
  // changed call. Every call left unpaired is damage: outside it, each pixel is drawn by the
  // same calls in the same order in both frames.
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && same(i, j)) {
      ++i, ++j;
      continue;
    }
    size_t skipNow = 0, skipWas = 0;
    if (i < n && j < m) {
      for (size_t k = 1; k <= n - i - 1 && k <= (n > m ? n - m : 0) && !skipNow; ++k)
        if (same(i + k, j)) skipNow = k;
      for (size_t k = 1; k <= m - j - 1 && k <= (m > n ? m - n : 0) && !skipNow && !skipWas; ++k)
        if (same(i, j + k)) skipWas = k;
    }
    if (skipNow || skipWas) {
      for (; skipNow > 0; --skipNow, ++i)
        if (!changed(spans[i])) return false;
      for (; skipWas > 0; --skipWas, ++j)
        if (!changed(last.spans[j])) return false;
      continue;
    }
    if (i < n && !changed(spans[i++])) return false;
    if (j < m && !changed(last.spans[j++])) return false;
    // A change of hundreds of calls is a change of most of the frame; merging them would cost more.
    if (rects.size() > 512) return false;
  }
  mergeRects(rects, kMaxDamageRects);
  double total = 0;
  for (const PixelRect& r : rects) total += area(r);
  // A change over most of the frame costs no less drawn whole.
  return total <= share * double(width) * height;
}

size_t FrameRecord::addedAfter(const FrameRecord& last) const {
  const size_t m = last.spans.size();
  if (m == 0 || spans.size() <= m || last.commands.size() != m || commands.size() != spans.size()) return 0;
  // The key is the calls' bytes one after the other: equal up to the end of `last`'s key, with
  // a call of this record beginning there, means `last`'s calls come first, unchanged. Their
  // clips and fades are balanced in `last`, so the added calls lie outside all of them.
  if (headerBytes != last.headerBytes || spans[m].begin != last.key.size() || key.size() < last.key.size() ||
      std::memcmp(key.data(), last.key.data(), last.key.size()) != 0)
    return 0;
  for (size_t i = 0; i < m; ++i)
    if (spans[i].begin != last.spans[i].begin || commands[i].kind != last.commands[i].kind) return 0;
  return m;
}

size_t FrameRecord::overlayStart(const FrameRecord& last, int width, int height, std::vector<PixelRect>& rects) const {
  rects.clear();
  if (const size_t m = addedAfter(last)) return m;
  const size_t n = spans.size(), m = last.spans.size();
  if (n == 0 || commands.size() != n || headerBytes != last.headerBytes) return 0;
  auto callEnd = [](const FrameRecord& r, size_t i) { return i + 1 < r.spans.size() ? r.spans[i + 1].begin : r.key.size(); };
  // The calls both frames begin with alike; the backdrop comes after them.
  size_t common = 0;
  for (; common < n && common < m; ++common) {
    const size_t length = callEnd(*this, common) - spans[common].begin;
    if (length != callEnd(last, common) - last.spans[common].begin ||
        std::memcmp(key.data() + spans[common].begin, last.key.data() + last.spans[common].begin, length) != 0)
      break;
  }
  size_t backdrop = 0;
  int depth = 0;
  for (size_t i = 0; i < n && !backdrop; ++i) {
    const DrawCommand::Kind kind = commands[i].kind;
    if (kind == DrawCommand::Kind::CLIP || kind == DrawCommand::Kind::FADE_SCENE) ++depth;
    if (kind == DrawCommand::Kind::CLIP_END || kind == DrawCommand::Kind::FADE_END) --depth;
    const Span& s = spans[i];
    if (i >= common && depth == 0 && s.bounded && s.x0 <= 0.f && s.y0 <= 0.f && s.x1 >= float(width) &&
        s.y1 >= float(height))
      backdrop = i;
  }
  if (backdrop == 0) return 0;
  // The calls under the backdrop against the whole last frame: what the last frame drew after
  // them is damage like any call that went.
  FrameRecord under;
  under.commands.assign(commands.begin(), commands.begin() + long(backdrop));
  under.spans.assign(spans.begin(), spans.begin() + long(backdrop));
  under.key.assign(key.begin(), key.begin() + long(spans[backdrop].begin));
  under.headerBytes = headerBytes;
  // However much it is, drawing it costs no more than drawing those calls over the whole frame.
  if (!under.damageUpTo(last, width, height, rects, 1.0)) return 0;
  return backdrop;
}

}  // namespace engine
