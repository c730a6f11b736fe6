// DrawNode: a node that draws the shapes it was given (filled polygons with a border, solid
// rectangles, dots), in node space, in the order they were added. Used as the stencil of
// clipping nodes (circles, rounded rectangles) and for simple overlays.
// Ownership: create returns an autoreleased node.
#pragma once

#include <vector>

#include "engine/base/Node.h"

namespace engine {

class DrawNode : public Node {
 public:
  // `defaultLineWidth` is kept for callers that ask for it; shapes carry their own border.
  static DrawNode* create(float defaultLineWidth = 2.f);
  const char* typeName() const override { return "DrawNode"; }

  // A closed polygon of `count` points (fewer than 3, or null points, draws nothing). A border
  // width of 0 draws no border; the border is centred on the outline.
  void drawPolygon(const Vec2* points, int count, const Color4F& fillColor, float borderWidth,
                   const Color4F& borderColor);
  // The axis-aligned rectangle between two opposite corners.
  void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
  // A filled circle.
  void drawDot(const Vec2& center, float radius, const Color4F& color);
  void clear();

  float getDefaultLineWidth() const { return defaultLineWidth_; }
  void setDefaultLineWidth(float width) { defaultLineWidth_ = width; }

  struct Shape {
    enum class Kind { POLYGON, DOT };
    Kind kind = Kind::POLYGON;
    std::vector<Vec2> points;  // POLYGON: the outline; DOT: the centre
    float radius = 0.f;        // DOT
    Color4F fill;
    float borderWidth = 0.f;
    Color4F border;
  };
  const std::vector<Shape>& getShapes() const { return shapes_; }

  void draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) override;

 protected:
  DrawNode() = default;

 private:
  std::vector<Shape> shapes_;
  float defaultLineWidth_ = 2.f;
};

}  // namespace engine
