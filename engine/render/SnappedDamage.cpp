// SnappedDamage: pairing the calls of two frames, moving pictures by their whole pixels.
#include "engine/render/SnappedDamage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

using PixelRect = SnappedDamage::PixelRect;

double area(const PixelRect& r) { return double(r.x1 - r.x0) * double(r.y1 - r.y0); }

// A span's pixels cut to the frame; false when it has no known extent.
bool spanRect(const FrameRecord::Span& s, int width, int height, std::vector<PixelRect>& out) {
  if (!s.bounded || !(std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.x1) && std::isfinite(s.y1)))
    return false;
  const PixelRect r{int(std::max(0.0, std::floor(double(s.x0)))), int(std::max(0.0, std::floor(double(s.y0)))),
                    int(std::min(double(width), std::ceil(double(s.x1)))),
                    int(std::min(double(height), std::ceil(double(s.y1))))};
  if (r.x1 > r.x0 && r.y1 > r.y0) out.push_back(r);
  return true;
}

size_t endOf(const FrameRecord& r, size_t i) { return i + 1 < r.spans.size() ? r.spans[i + 1].begin : r.key.size(); }

bool sameCall(const FrameRecord& now, const FrameRecord& last, size_t i) {
  const size_t a = now.spans[i].begin, b = last.spans[i].begin, n = endOf(now, i) - a;
  return n == endOf(last, i) - b && std::memcmp(now.key.data() + a, last.key.data() + b, n) == 0;
}

// Whether call i of the two records differs only in its translation (the tx, ty of its
// node-to-pixel matrix).
bool sameButPlace(const FrameRecord& now, const FrameRecord& last, size_t i) {
  const DrawCommand& a = now.commands[i];
  const DrawCommand& b = last.commands[i];
  if (a.kind != DrawCommand::Kind::TEXTURE || b.kind != DrawCommand::Kind::TEXTURE) return false;
  const size_t aBegin = now.spans[i].begin, bBegin = last.spans[i].begin;
  const size_t n = endOf(now, i) - aBegin;
  if (n != endOf(last, i) - bBegin || a.fullByte - aBegin != b.fullByte - bBegin) return false;
  const size_t place = a.fullByte - aBegin + 4 * sizeof(float);  // tx, ty follow a, b, c, d
  const size_t after = place + 2 * sizeof(float);
  if (after > n) return false;
  return std::memcmp(now.key.data() + aBegin, last.key.data() + bBegin, place) == 0 &&
         std::memcmp(now.key.data() + aBegin + after, last.key.data() + bBegin + after, n - after) == 0;
}

// Rectangles may overlap (each is drawn again whole): two are merged only where the box around
// them covers little more than they do, then down to a few passes.
void mergeCover(std::vector<PixelRect>& rects) {
  constexpr double kPassPixels = 32.0 * 32.0;
  constexpr size_t kMost = FrameRecord::kMaxDamageRects;
  auto united = [](const PixelRect& a, const PixelRect& b) {
    return PixelRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
  };
  auto common = [](const PixelRect& a, const PixelRect& b) {
    const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return w > 0 && h > 0 ? w * h : 0.0;
  };
  auto added = [&](const PixelRect& a, const PixelRect& b) {
    return area(united(a, b)) - (area(a) + area(b) - common(a, b));
  };
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size();) {
        if (added(rects[i], rects[j]) > kPassPixels) {
          ++j;
          continue;
        }
        rects[i] = united(rects[i], rects[j]);
        rects[j] = rects.back();
        rects.pop_back();
        merged = true;
      }
  }
  while (rects.size() > kMost) {
    size_t bi = 0, bj = 1;
    double best = 1e300;
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j)
        if (added(rects[i], rects[j]) < best) best = added(rects[i], rects[j]), bi = i, bj = j;
    rects[bi] = united(rects[bi], rects[bj]);
    rects[bj] = rects.back();
    rects.pop_back();
  }
}

}  // namespace

bool SnappedDamage::damage(const FrameRecord& now, const std::vector<Call>& calls, const FrameRecord& last, int width,
                           int height, std::vector<PixelRect>& rects) const {
  rects.clear();
  const size_t n = now.commands.size();
  if (calls.size() != n || last.commands.size() != n || lastCalls_.size() != n || now.spans.size() != n ||
      last.spans.size() != n || width <= 0 || height <= 0)
    return false;
  if (now.headerBytes != last.headerBytes || now.headerBytes > now.key.size() ||
      now.headerBytes > last.key.size() || std::memcmp(now.key.data(), last.key.data(), now.headerBytes) != 0)
    return false;
  size_t inPlace = 0;
  for (size_t i = 0; i < n; ++i) {
    const DrawCommand::Kind kind = now.commands[i].kind;
    if (kind != DrawCommand::Kind::TEXTURE && kind != DrawCommand::Kind::POLYGON && kind != DrawCommand::Kind::CIRCLE &&
        kind != DrawCommand::Kind::RECT && kind != DrawCommand::Kind::TEXT)
      return false;
    if (sameCall(now, last, i)) continue;
    const Call& c = calls[i];
    const Call& was = lastCalls_[i];
    if (c.moving && was.moving) {
      if (!c.onFrame && !was.onFrame) {
        ++inPlace;
        continue;
      }
      if ((c.ready || !c.onFrame || !was.onFrame) && c.x == was.x && c.y == was.y && sameButPlace(now, last, i)) {
        ++inPlace;
        continue;
      }
    }
    if (!spanRect(now.spans[i], width, height, rects) || !spanRect(last.spans[i], width, height, rects)) return false;
    if (rects.size() > 512) return false;
  }
  if (inPlace == 0) return false;
  // Nothing to draw again still draws a pixel: a pass meets every picture, and the caches keep
  // what the frame shows.
  if (rects.empty()) rects.push_back({0, 0, 1, 1});
  mergeCover(rects);
  double total = 0;
  for (const PixelRect& r : rects) total += area(r);
  return total <= 0.5 * double(width) * height;
}

}  // namespace engine
