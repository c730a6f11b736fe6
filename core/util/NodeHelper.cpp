/*
 * Computes a node's scaled size and wraps a node in a clipping node shaped as a rounded rectangle.
 * clippingRadius checks its input, takes the node's rectangle, has roundedRectOutline turn it into
 * polygon points, and draws those into the stencil. No state is kept between calls.
 */
#include "core/util/NodeHelper.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/base/Node.h"
#include "engine/gfx/ClippingNode.h"
#include "engine/gfx/DrawNode.h"

using engine::Vec2;

// A negative scale gives a negative width or height, since the product is returned as it is.
engine::Size NodeHelper::getContentSize(const engine::Node* node) {
  if (!node) return engine::Size(0.f, 0.f);
  const engine::Size& size = node->getContentSize();
  return engine::Size(size.width * node->getScaleX(), size.height * node->getScaleY());
}

std::vector<Vec2> NodeHelper::roundedRectOutline(float left, float right, float bottom, float top,
                                                 float radius, int segments) {
  std::vector<Vec2> outline;
  if (segments < 1) return outline;
  const int n = segments;
  // Offsets of one quarter circle from its start on the x axis to its end on the y axis, cut to
  // whole units so the outline lands on whole design units as the shipped pictures do.
  std::vector<Vec2> corner(n + 1);
  const float halfPi = 1.5707964f;
  for (int i = 0; i <= n; ++i) {
    // The angle runs from a quarter turn down to 0, so the offsets go from (radius, 0) to (0,
    // radius). With radius 10 and 2 segments they are (10, 0), (7, 7) and (0, 10); for left 0 and
    // top 100 the first arc is then (0, 90), (3, 97), (10, 100).
    const float theta = halfPi * static_cast<float>(n - i) / static_cast<float>(n);
    corner[i] = Vec2(std::trunc(radius * std::sin(theta)), std::trunc(radius * std::cos(theta)));
  }
  outline.reserve(4 * (n + 1));
  for (int i = 0; i <= n; ++i)
    outline.emplace_back(left + radius - corner[i].x, top - radius + corner[i].y);
  // Every second arc reads the offsets backwards, so each arc starts on the side where the last
  // one ended and the outline runs clockwise without crossing itself.
  for (int i = n; i >= 0; --i)
    outline.emplace_back(right - radius + corner[i].x, top - radius + corner[i].y);
  for (int i = 0; i <= n; ++i)
    outline.emplace_back(right - radius + corner[i].x, bottom + radius - corner[i].y);
  for (int i = n; i >= 0; --i)
    outline.emplace_back(left + radius - corner[i].x, bottom + radius - corner[i].y);
  return outline;
}

engine::ClippingNode* NodeHelper::clippingRadius(engine::Node* node, float radius, int segments) {
  if (!node) {
    engine::log("main", "clippingRadius: no node");
    return nullptr;
  }
  if (node->getParent()) {
    engine::log("main", "clippingRadius: the node already has a parent");
    return nullptr;
  }
  if (segments < 1) {
    engine::log("main", "clippingRadius: %d segments per corner (at least 1)", segments);
    return nullptr;
  }
  const Vec2& position = node->getPosition();
  const engine::Size& size = node->getContentSize();
  // Min and max keep the edges in order when a size is negative: x 50 with width -20 gives left 30
  // and right 50.
  const float left = std::min(position.x, position.x + size.width);
  const float right = std::max(position.x, position.x + size.width);
  const float bottom = std::min(position.y, position.y + size.height);
  const float top = std::max(position.y, position.y + size.height);

  engine::ClippingNode* clipper = engine::ClippingNode::create();
  if (!clipper) return nullptr;
  clipper->setInverted(false);
  clipper->setAnchorPoint(Vec2(0.f, 0.f));

  const std::vector<Vec2> outline = roundedRectOutline(left, right, bottom, top, radius, segments);
  engine::DrawNode* stencil = engine::DrawNode::create();
  if (!stencil) return nullptr;
  // The colour only shapes the stencil's coverage; it is never drawn.
  const engine::Color4F red(1.f, 0.f, 0.f, 1.f);
  stencil->drawPolygon(outline.data(), static_cast<int>(outline.size()), red, 1.f, red);
  stencil->setPosition(Vec2(0.f, 0.f));
  clipper->setStencil(stencil);

  clipper->setContentSize(size);
  // The node is attached last, so an early return above leaves it without a parent.
  clipper->addChild(node, 2);
  return clipper;
}
