// FrameScroll: planning a slid frame from two records, and moving its pixels.
#include "engine/render/FrameScroll.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

using PixelRect = FrameScroll::PixelRect;

double area(const PixelRect& r) { return double(r.x1 - r.x0) * double(r.y1 - r.y0); }

bool sameRect(const PixelRect& a, const PixelRect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// A span's pixels cut to the frame, moved by (dx, dy) first; false when it has no known extent.
bool spanRect(const FrameRecord::Span& s, int width, int height, int dx, int dy, std::vector<PixelRect>& out) {
  if (!s.bounded || !(std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.x1) && std::isfinite(s.y1)))
    return false;
  const PixelRect r{int(std::max(0.0, std::floor(double(s.x0)) + dx)), int(std::max(0.0, std::floor(double(s.y0)) + dy)),
                    int(std::min(double(width), std::ceil(double(s.x1)) + dx)),
                    int(std::min(double(height), std::ceil(double(s.y1)) + dy))};
  if (r.x1 > r.x0 && r.y1 > r.y0) out.push_back(r);
  return true;
}

// Whether call i of the two records differs only in where it is drawn (the translation of its
// node-to-pixel matrix).
bool sameButPlace(const FrameRecord& now, const FrameRecord& last, size_t i) {
  const DrawCommand& a = now.commands[i];
  const DrawCommand& b = last.commands[i];
  if (a.kind != DrawCommand::Kind::TEXTURE || b.kind != DrawCommand::Kind::TEXTURE) return false;
  const size_t aBegin = now.spans[i].begin, bBegin = last.spans[i].begin;
  const size_t aEnd = i + 1 < now.spans.size() ? now.spans[i + 1].begin : now.key.size();
  const size_t bEnd = i + 1 < last.spans.size() ? last.spans[i + 1].begin : last.key.size();
  if (aEnd - aBegin != bEnd - bBegin || a.fullByte - aBegin != b.fullByte - bBegin) return false;
  const size_t place = a.fullByte - aBegin + 4 * sizeof(float);  // tx, ty follow a, b, c, d
  const size_t after = place + 2 * sizeof(float);
  if (after > aEnd - aBegin) return false;
  return std::memcmp(now.key.data() + aBegin, last.key.data() + bBegin, place) == 0 &&
         std::memcmp(now.key.data() + aBegin + after, last.key.data() + bBegin + after, aEnd - aBegin - after) == 0;
}

// The x intervals (sorted, apart) of `rects` on row y.
void rowIntervals(const std::vector<PixelRect>& rects, int y, std::vector<std::pair<int, int>>& out) {
  out.clear();
  for (const PixelRect& r : rects)
    if (y >= r.y0 && y < r.y1) out.push_back({r.x0, r.x1});
  std::sort(out.begin(), out.end());
  size_t n = 0;
  for (const auto& iv : out) {
    if (n > 0 && iv.first <= out[n - 1].second) out[n - 1].second = std::max(out[n - 1].second, iv.second);
    else out[n++] = iv;
  }
  out.resize(n);
}

void copyRow(Image& to, const Image& from, int x, int y, int fromX, int fromY, int n) {
  if (n <= 0) return;
  std::memmove(to.pixels.data() + size_t(y) * size_t(to.stride) + size_t(x) * 4,
               from.pixels.data() + size_t(fromY) * size_t(from.stride) + size_t(fromX) * 4, size_t(n) * 4);
}

// Rectangles may overlap (each is composed on its own from the layer beneath, see Plan::over):
// two are merged only where the box around them covers little more than they do.
void mergeCover(std::vector<PixelRect>& rects) {
  constexpr double kPassPixels = 32.0 * 32.0;
  constexpr size_t kMost = 24;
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

size_t FrameScroll::overlayOf(const FrameRecord& r, const std::vector<Call>& calls, int width, int height,
                              const UnboundedExtent& extent, std::vector<PixelRect>& over) const {
  over.clear();
  const size_t n = r.commands.size();
  if (calls.size() != n || width <= 0 || height <= 0) return 0;
  size_t split = 0;
  for (size_t i = 0; i < n; ++i)
    if (calls[i].moving) split = i + 1;
  if (split == 0) return 0;
  // The layer's calls are drawn straight into the frame, one by one.
  for (size_t i = 0; i < split; ++i) {
    const DrawCommand::Kind k = r.commands[i].kind;
    if (k != DrawCommand::Kind::TEXTURE && k != DrawCommand::Kind::POLYGON && k != DrawCommand::Kind::CIRCLE &&
        k != DrawCommand::Kind::RECT && k != DrawCommand::Kind::TEXT)
      return 0;
  }
  for (size_t i = split; i < n;) {
    const DrawCommand& c = r.commands[i];
    PixelRect px{0, 0, 0, 0};
    switch (c.kind) {
      case DrawCommand::Kind::TEXT:
      case DrawCommand::Kind::CLIP:
        if (!extent(i, px)) return 0;
        px = {std::max(0, px.x0), std::max(0, px.y0), std::min(width, px.x1), std::min(height, px.y1)};
        if (px.x1 > px.x0 && px.y1 > px.y0) over.push_back(px);
        i = c.kind == DrawCommand::Kind::CLIP ? c.end + 1 : i + 1;
        continue;
      case DrawCommand::Kind::TEXTURE:
        if (c.motionByte < r.key.size() && !r.key[c.motionByte]) {
          // A picture drawn as at rest touches only the pixels its rectangle reaches into (its
          // span leaves room for a moving picture's snap and a zooming one's size step).
          const Rect b = c.full.apply(c.localDest);
          const double x0 = std::floor(double(b.getMinX())) - 1, y0 = std::floor(double(b.getMinY())) - 1;
          const double x1 = std::ceil(double(b.getMaxX())) + 1, y1 = std::ceil(double(b.getMaxY())) + 1;
          if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return 0;
          px = {int(std::clamp(x0, 0.0, double(width))), int(std::clamp(y0, 0.0, double(height))),
                int(std::clamp(x1, 0.0, double(width))), int(std::clamp(y1, 0.0, double(height)))};
          if (px.x1 > px.x0 && px.y1 > px.y0) over.push_back(px);
          ++i;
          continue;
        }
        [[fallthrough]];
      case DrawCommand::Kind::POLYGON:
      case DrawCommand::Kind::CIRCLE:
      case DrawCommand::Kind::RECT:
        if (!spanRect(r.spans[i], width, height, 0, 0, over)) return 0;
        ++i;
        continue;
      default:
        return 0;  // a faded scene over the layer
    }
  }
  mergeCover(over);
  return split;
}

bool FrameScroll::plan(const FrameRecord& now, const std::vector<Call>& calls, const FrameRecord& last, int width,
                       int height, const UnboundedExtent& extent, Plan& plan) {
  const size_t n = now.commands.size();
  if (!valid_ || calls.size() != n || last.commands.size() != n || lastCalls_.size() != n ||
      now.spans.size() != n || last.spans.size() != n)
    return false;
  if (now.headerBytes != last.headerBytes || now.headerBytes > now.key.size() ||
      now.headerBytes > last.key.size() || std::memcmp(now.key.data(), last.key.data(), now.headerBytes) != 0)
    return false;
  std::vector<PixelRect> over;
  const size_t split = overlayOf(now, calls, width, height, extent, over);
  if (split == 0 || split != split_ || over.size() != over_.size() || !std::equal(over.begin(), over.end(), over_.begin(), sameRect))
    return false;
  // The overlay as it was, byte for byte.
  const size_t nowFrom = split < n ? now.spans[split].begin : now.key.size();
  const size_t lastFrom = split < n ? last.spans[split].begin : last.key.size();
  if (now.key.size() - nowFrom != last.key.size() - lastFrom ||
      std::memcmp(now.key.data() + nowFrom, last.key.data() + lastFrom, now.key.size() - nowFrom) != 0)
    return false;
  // The slide: that of the first moving picture drawn at whole pixels in both frames.
  size_t ref = split;
  for (size_t i = 0; i < split && ref == split; ++i)
    if (calls[i].ready && lastCalls_[i].moving) ref = i;
  if (ref == split) return false;
  const int64_t dx = calls[ref].x - lastCalls_[ref].x, dy = calls[ref].y - lastCalls_[ref].y;
  if (dx <= -width || dx >= width || dy <= -height || dy >= height) return false;
  plan.dx = int(dx), plan.dy = int(dy);
  plan.split = split;
  plan.redraw.clear();
  // The strips the slide uncovers.
  if (dx > 0) plan.redraw.push_back({0, 0, int(dx), height});
  if (dx < 0) plan.redraw.push_back({width + int(dx), 0, width, height});
  if (dy > 0) plan.redraw.push_back({0, 0, width, int(dy)});
  if (dy < 0) plan.redraw.push_back({0, height + int(dy), width, height});
  // The layer's calls that did not slide with it: where they are and where they were, slid.
  for (size_t i = 0; i < split; ++i) {
    // A picture on the frame in both is slid only when it came from its pre-scaled copy in the
    // last frame and does in this one (a moving picture off the frame in either has no pixels
    // to slide, or none that stay on the frame).
    const bool slid = (!calls[i].onFrame && !lastCalls_[i].onFrame) || (calls[i].moving && lastCalls_[i].moving &&
                      (calls[i].ready || !calls[i].onFrame || !lastCalls_[i].onFrame) &&
                      calls[i].x - lastCalls_[i].x == dx && calls[i].y - lastCalls_[i].y == dy &&
                      sameButPlace(now, last, i));
    if (slid) continue;
    if (dx == 0 && dy == 0) {
      const size_t end = i + 1 < n ? now.spans[i + 1].begin : now.key.size();
      const size_t lastEnd = i + 1 < n ? last.spans[i + 1].begin : last.key.size();
      if (end - now.spans[i].begin == lastEnd - last.spans[i].begin &&
          std::memcmp(now.key.data() + now.spans[i].begin, last.key.data() + last.spans[i].begin,
                      end - now.spans[i].begin) == 0)
        continue;  // the same call in the same place
    }
    if (!spanRect(now.spans[i], width, height, 0, 0, plan.redraw)) return false;
    if (!spanRect(last.spans[i], width, height, int(dx), int(dy), plan.redraw)) return false;
    if (plan.redraw.size() > 512) return false;
  }
  mergeCover(plan.redraw);
  double redrawn = 0;
  for (const PixelRect& r : plan.redraw) redrawn += area(r);
  // A slide that leaves most of the layer to draw again costs more than drawing it.
  if (redrawn > 0.5 * double(width) * height) return false;
  plan.over.clear();
  if (dx != 0 || dy != 0) {
    plan.over = over;
  } else {
    // Unmoved, the overlay is composed again only where the layer changed beneath it.
    for (const PixelRect& r : plan.redraw)
      for (const PixelRect& o : over) {
        const PixelRect c{std::max(r.x0, o.x0), std::max(r.y0, o.y0), std::min(r.x1, o.x1), std::min(r.y1, o.y1)};
        if (c.x1 > c.x0 && c.y1 > c.y0) plan.over.push_back(c);
      }
  }
  return true;
}

void FrameScroll::slideInto(Image& to, const Image& frame, const Image& lastUnder, int dx, int dy, bool inside) {
  const int width = frame.width, height = frame.height;
  const bool inPlace = &to == &frame;
  std::vector<std::pair<int, int>> mine, theirs;
  std::vector<uint8_t> row;
  // In place, rows are read before they are written: from the far side of the slide.
  for (int k = 0; k < height; ++k) {
    const int y = inPlace && dy > 0 ? height - 1 - k : k;
    const int sy = y - dy;
    if (sy < 0 || sy >= height) continue;
    rowIntervals(over_, y, mine);
    // The row's destination intervals: inside or outside the overlay, with a source on the frame.
    std::vector<std::pair<int, int>> dest;
    if (inside) {
      dest = mine;
    } else {
      int x = 0;
      for (const auto& iv : mine) {
        if (iv.first > x) dest.push_back({x, iv.first});
        x = std::max(x, iv.second);
      }
      if (x < width) dest.push_back({x, width});
    }
    if (dest.empty()) continue;
    const Image* source = &frame;
    int sourceY = sy;
    if (inPlace && dy == 0) {
      // The same row read and written: its old pixels first.
      row.assign(frame.pixels.begin() + ptrdiff_t(size_t(sy) * size_t(frame.stride)),
                 frame.pixels.begin() + ptrdiff_t(size_t(sy) * size_t(frame.stride) + size_t(width) * 4));
      source = nullptr;
    }
    rowIntervals(over_, sy, theirs);
    for (const auto& d : dest) {
      const int a = std::max(d.first, dx), b = std::min(d.second, width + dx);
      // Source pixels [a - dx, b - dx): inside the last overlay from the last under, else the frame.
      int x = a - dx;
      const int end = b - dx;
      size_t t = 0;
      while (x < end) {
        while (t < theirs.size() && theirs[t].second <= x) ++t;
        const bool covered = t < theirs.size() && theirs[t].first <= x;
        const int stop = std::min(end, covered ? theirs[t].second : t < theirs.size() ? theirs[t].first : end);
        if (covered) {
          copyRow(to, lastUnder, x + dx, y, x, sy, stop - x);
        } else if (source) {
          copyRow(to, *source, x + dx, y, x, sourceY, stop - x);
        } else {
          std::memcpy(to.pixels.data() + size_t(y) * size_t(to.stride) + size_t(x + dx) * 4, row.data() + size_t(x) * 4,
                      size_t(stop - x) * 4);
        }
        x = stop;
      }
    }
  }
}

void FrameScroll::slide(Image& frame, const Plan& plan) {
  if (plan.dx == 0 && plan.dy == 0) return;
  Image& next = under_[1 - current_];
  if (next.width != frame.width || next.height != frame.height || next.empty()) next = Image::make(frame.width, frame.height);
  // Beneath the overlay first, while the frame still shows the last frame.
  slideInto(next, frame, under(), plan.dx, plan.dy, true);
  slideInto(frame, frame, under(), plan.dx, plan.dy, false);
  current_ = 1 - current_;
}

void FrameScroll::keepUnder(const Image& frame, const Plan& plan) {
  for (const PixelRect& r : plan.redraw)
    for (const PixelRect& o : over_) {
      const int x0 = std::max(r.x0, o.x0), x1 = std::min(r.x1, o.x1);
      for (int y = std::max(r.y0, o.y0); y < std::min(r.y1, o.y1) && x0 < x1; ++y)
        copyRow(under(), frame, x0, y, x0, y, x1 - x0);
    }
}

void FrameScroll::restoreUnder(Image& frame, const PixelRect& r) const {
  for (int y = r.y0; y < r.y1 && r.x0 < r.x1; ++y) copyRow(frame, under(), r.x0, y, r.x0, y, r.x1 - r.x0);
}

void FrameScroll::capture(const Image& frame, size_t split, std::vector<PixelRect> over) {
  Image& u = under();
  if (u.width != frame.width || u.height != frame.height || u.empty()) u = Image::make(frame.width, frame.height);
  for (const PixelRect& o : over)
    for (int y = o.y0; y < o.y1 && o.x0 < o.x1; ++y) copyRow(u, frame, o.x0, y, o.x0, y, o.x1 - o.x0);
  split_ = split;
  over_ = std::move(over);
}

void FrameScroll::finish(const std::vector<Call>& calls, bool kept) {
  lastCalls_ = calls;
  valid_ = kept;
}

}  // namespace engine
