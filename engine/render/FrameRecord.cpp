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

bool FrameRecord::damage(const FrameRecord& last, int width, int height, int& dx0, int& dy0, int& dx1,
                         int& dy1) const {
  if (spans.size() != last.spans.size() || headerBytes > key.size() || headerBytes > last.key.size() ||
      std::memcmp(key.data(), last.key.data(), headerBytes) != 0)
    return false;
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (size_t i = 0; i < spans.size(); ++i) {
    const Span& now = spans[i];
    const Span& was = last.spans[i];
    const size_t nowEnd = i + 1 < spans.size() ? spans[i + 1].begin : key.size();
    const size_t wasEnd = i + 1 < last.spans.size() ? last.spans[i + 1].begin : last.key.size();
    if (nowEnd - now.begin == wasEnd - was.begin &&
        std::memcmp(key.data() + now.begin, last.key.data() + was.begin, nowEnd - now.begin) == 0)
      continue;
    if (!now.bounded || !was.bounded) return false;
    for (const Span* c : {&now, &was}) {
      x0 = std::min(x0, double(c->x0)), y0 = std::min(y0, double(c->y0));
      x1 = std::max(x1, double(c->x1)), y1 = std::max(y1, double(c->y1));
    }
  }
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return false;
  dx0 = int(std::max(0.0, std::floor(x0))), dy0 = int(std::max(0.0, std::floor(y0)));
  dx1 = int(std::min(double(width), std::ceil(x1))), dy1 = int(std::min(double(height), std::ceil(y1)));
  if (dx1 <= dx0 || dy1 <= dy0) dx0 = dy0 = dx1 = dy1 = 0;
  // A change over most of the frame costs no less drawn whole.
  return double(dx1 - dx0) * (dy1 - dy0) <= 0.5 * double(width) * height;
}

}  // namespace engine
