// DrawNode: keeps its shapes and replays them through the renderer.
#include "engine/gfx/DrawNode.h"

#include "engine/render/Renderer.h"

namespace engine {

DrawNode* DrawNode::create(float defaultLineWidth) {
  auto* node = new DrawNode();
  if (!node->init()) {
    delete node;
    return nullptr;
  }
  node->defaultLineWidth_ = defaultLineWidth;
  node->autorelease();
  return node;
}

void DrawNode::drawPolygon(const Vec2* points, int count, const Color4F& fillColor,
                           float borderWidth, const Color4F& borderColor) {
  // Fewer than three points enclose no area, so nothing is stored.
  if (!points || count < 3) return;
  Shape shape;
  shape.kind = Shape::Kind::POLYGON;
  // Copies the points; the caller's array is not needed after the call.
  shape.points.assign(points, points + count);
  shape.fill = fillColor;
  // The comparison is false for NaN as well, so both negative and NaN widths mean no border.
  shape.borderWidth = borderWidth > 0.f ? borderWidth : 0.f;
  shape.border = borderColor;
  shapes_.push_back(std::move(shape));
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
  // Walks round the edge: (0,0) and (4,2) give (0,0), (4,0), (4,2), (0,2). Two opposite corners in
  // either order will do.
  const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), destination,
                           Vec2(origin.x, destination.y)};
  drawPolygon(corners, 4, color, 0.f, color);
}

void DrawNode::drawDot(const Vec2& center, float radius, const Color4F& color) {
  // Negated so that a NaN radius is refused too; `radius <= 0` would let it through.
  if (!(radius > 0.f)) return;
  Shape shape;
  shape.kind = Shape::Kind::DOT;
  shape.points.push_back(center);
  shape.radius = radius;
  shape.fill = color;
  shapes_.push_back(std::move(shape));
}

void DrawNode::clear() { shapes_.clear(); }

// Replays the shapes in the order they were added, and keeps them for the next draw until clear is
// called.
void DrawNode::draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
  for (const Shape& shape : shapes_) {
    if (shape.kind == Shape::Kind::DOT) {
      // A dot holds exactly one point, its centre.
      renderer.fillCircle(shape.points[0], shape.radius, shape.fill, nodeToWorld, opacity);
    } else {
      renderer.fillPolygon(shape.points.data(), static_cast<int>(shape.points.size()), shape.fill,
                           shape.borderWidth, shape.border, nodeToWorld, opacity);
    }
  }
}

}  // namespace engine
