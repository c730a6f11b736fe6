/*
 * Supplies the colour constants and the vector and affine transform arithmetic that the header
 * leaves out of line.
 */
#include "engine/base/Types.h"

#include <algorithm>
#include <cmath>

namespace engine {

const Color3B Color3B::WHITE{255, 255, 255};
const Color3B Color3B::BLACK{0, 0, 0};
const Color4B Color4B::WHITE{255, 255, 255, 255};
const Color4B Color4B::BLACK{0, 0, 0, 255};

float Vec2::length() const { return std::sqrt(x * x + y * y); }
float Vec2::distance(const Vec2& o) const { return (*this - o).length(); }

AffineTransform AffineTransform::concat(const AffineTransform& t) const {
  // Order matters: scaling by 2 and then translating by 10 gives tx = 10, while translating first
  // gives tx = 10 * 2 = 20.
  return {a * t.a + b * t.c,         a * t.b + b * t.d,         c * t.a + d * t.c,
          c * t.b + d * t.d,         tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

bool AffineTransform::isInvertible() const {
  const float det = a * d - b * c;
  return det != 0.f && std::isfinite(det);
}

AffineTransform AffineTransform::invert() const {
  if (!isInvertible()) return identity();
  const float det = a * d - b * c;
  float k = 1.f / det;
  // For a scale of 2 with tx = 10, det is 4 and k is 0.25, giving a = 0.5 and tx = -5, so 16 maps
  // back to 3.
  return {k * d, -k * b, -k * c, k * a, k * (c * ty - d * tx), k * (b * tx - a * ty)};
}

Rect AffineTransform::apply(const Rect& r) const {
  // All four corners are needed, since a rotation or a negative scale can make any of them the
  // extreme one.
  Vec2 p[4] = {apply(Vec2(r.getMinX(), r.getMinY())), apply(Vec2(r.getMaxX(), r.getMinY())),
               apply(Vec2(r.getMinX(), r.getMaxY())), apply(Vec2(r.getMaxX(), r.getMaxY()))};
  float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (const Vec2& q : p) {
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace engine
