// Plain value types of the engine: points, sizes, rectangles, colours and 2D affine transforms.
// Units are design units unless a function says otherwise; y grows upward.
#pragma once

#include <cstdint>

namespace engine {

// A point or a vector in design units.
struct Vec2 {
  float x = 0.f;
  float y = 0.f;

  constexpr Vec2() = default;
  constexpr Vec2(float px, float py) : x(px), y(py) {}

  constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  // Division by zero gives infinities, as float division does; callers check their divisor.
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
  Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
  Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

  float length() const;
  float distance(const Vec2& o) const;
  constexpr float dot(const Vec2& o) const { return x * o.x + y * o.y; }
};

// A width and height in design units (never negative in practice; nothing enforces it).
struct Size {
  float width = 0.f;
  float height = 0.f;

  constexpr Size() = default;
  constexpr Size(float w, float h) : width(w), height(h) {}

  constexpr Size operator*(float s) const { return {width * s, height * s}; }
  constexpr Size operator/(float s) const { return {width / s, height / s}; }
  constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
  constexpr bool operator!=(const Size& o) const { return !(*this == o); }
};

// An axis-aligned rectangle: origin is the bottom-left corner.
struct Rect {
  Vec2 origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
  constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

  constexpr float getMinX() const { return origin.x; }
  constexpr float getMaxX() const { return origin.x + size.width; }
  constexpr float getMidX() const { return origin.x + size.width / 2; }
  constexpr float getMinY() const { return origin.y; }
  constexpr float getMaxY() const { return origin.y + size.height; }
  constexpr float getMidY() const { return origin.y + size.height / 2; }
  // Edges count as inside.
  constexpr bool containsPoint(const Vec2& p) const {
    return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
  }
  // Rectangles that only share an edge intersect.
  constexpr bool intersectsRect(const Rect& r) const {
    return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
             r.getMaxY() < getMinY());
  }
  constexpr bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
  constexpr bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct Color3B {
  uint8_t r = 255, g = 255, b = 255;
  constexpr Color3B() = default;
  constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
  constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
  constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }
  static const Color3B WHITE;
  static const Color3B BLACK;
};

struct Color4B {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  constexpr Color4B() = default;
  constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
      : r(red), g(green), b(blue), a(alpha) {}
  constexpr bool operator==(const Color4B& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a;
  }
  constexpr bool operator!=(const Color4B& o) const { return !(*this == o); }
  static const Color4B WHITE;
  static const Color4B BLACK;
};

// Components 0..1.
struct Color4F {
  float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
  constexpr Color4F() = default;
  constexpr Color4F(float red, float green, float blue, float alpha)
      : r(red), g(green), b(blue), a(alpha) {}
  explicit Color4F(const Color4B& c)
      : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(c.a / 255.f) {}
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
  float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;

  static constexpr AffineTransform identity() { return AffineTransform{}; }
  static AffineTransform translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static AffineTransform scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }

  Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The transform that applies *this first and then `then`.
  AffineTransform concat(const AffineTransform& then) const;
  // False for a singular transform (a zero scale) or one with non-finite terms; such a
  // transform maps the plane onto a line or a point, so no point can be mapped back.
  bool isInvertible() const;
  // The inverse; a singular transform (a zero scale) inverts to the identity rather than to
  // infinities, so conversions through a collapsed node stay finite.
  AffineTransform invert() const;
  // Bounding box of `r` after the transform.
  Rect apply(const Rect& r) const;
  bool operator==(const AffineTransform& o) const {
    return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
  }
};

}  // namespace engine
