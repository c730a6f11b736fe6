// Ear clipping: a corner whose two neighbours see each other across the inside, with no other
// corner in the triangle they make, is cut off as a triangle until three corners are left.
#include "engine/render/gl/GlTriangulate.h"

#include <cmath>

namespace engine {
namespace gl_detail {

namespace {

double cross(const Vec2& o, const Vec2& a, const Vec2& b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

void fan(const std::vector<int>& corners, uint16_t base, std::vector<uint16_t>& out) {
  for (size_t i = 1; i + 1 < corners.size(); ++i) {
    out.push_back(uint16_t(base + corners[0]));
    out.push_back(uint16_t(base + corners[i]));
    out.push_back(uint16_t(base + corners[i + 1]));
  }
}

// Whether p lies in the triangle (a, b, c) of orientation `sign`, its edges included.
bool inside(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c, double sign) {
  return cross(a, b, p) * sign >= 0 && cross(b, c, p) * sign >= 0 && cross(c, a, p) * sign >= 0;
}

}  // namespace

void triangulatePolygon(const Vec2* points, int n, uint16_t base, std::vector<uint16_t>& out) {
  if (n < 3) return;
  std::vector<int> corners(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) corners[size_t(i)] = i;
  double area = 0;
  for (int i = 0; i < n; ++i) area += cross(Vec2(0, 0), points[i], points[(i + 1) % n]);
  bool convex = true;
  for (int i = 0; i < n && convex; ++i)
    convex = cross(points[i], points[(i + 1) % n], points[(i + 2) % n]) * area >= 0;
  if (convex || n > kMaxEarClipped || !std::isfinite(area) || area == 0) {
    fan(corners, base, out);
    return;
  }
  const double sign = area > 0 ? 1 : -1;
  while (corners.size() > 3) {
    const size_t m = corners.size();
    bool cut = false;
    for (size_t i = 0; i < m && !cut; ++i) {
      const int a = corners[(i + m - 1) % m], b = corners[i], c = corners[(i + 1) % m];
      if (cross(points[a], points[b], points[c]) * sign <= 0) continue;  // a reflex (or flat) corner
      bool empty = true;
      for (size_t j = 0; j < m && empty; ++j) {
        const int p = corners[j];
        if (p == a || p == b || p == c) continue;
        empty = !inside(points[p], points[a], points[b], points[c], sign);
      }
      if (!empty) continue;
      out.push_back(uint16_t(base + a));
      out.push_back(uint16_t(base + b));
      out.push_back(uint16_t(base + c));
      corners.erase(corners.begin() + long(i));
      cut = true;
    }
    if (!cut) break;  // the outline crosses itself
  }
  fan(corners, base, out);
}

}  // namespace gl_detail
}  // namespace engine
