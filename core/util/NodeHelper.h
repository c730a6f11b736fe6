// NodeHelper: geometry helpers for nodes — the size a node is shown at, and a clipping node that
// shows a node inside a rounded rectangle (a circle when the radius is half the side).
// Static operations only; no state. Main thread only.
#pragma once

#include <vector>

#include "engine/base/Types.h"

namespace engine {
class ClippingNode;
class Node;
}  // namespace engine

class NodeHelper {
 public:
  NodeHelper() = delete;

  // The node's content size times its x and y scale; the zero size for a null node.
  static engine::Size getContentSize(const engine::Node* node);

  // A new clipping node (autoreleased, not on stage) holding `node` as its child at z-order 2,
  // clipped to the rounded rectangle around the node's own rectangle in its parent (position
  // plus unscaled content size) with corner radius `radius` and `segments` straight pieces per
  // corner. The clipping node has anchor (0, 0), position (0, 0) and the node's content size;
  // its stencil is a DrawNode at (0, 0) holding one polygon of 4 × (segments + 1) points.
  // The caller detaches `node` from any parent first. Null when `node` is null, already has a
  // parent, or `segments` is below 1 (one log line each).
  static engine::ClippingNode* clippingRadius(engine::Node* node, float radius, int segments);

  // The outline clippingRadius draws, for the rectangle left..right × bottom..top: the
  // top-left, top-right, bottom-right and bottom-left arcs, n + 1 points each. Corner offsets
  // are cut to whole units toward zero. Empty when `segments` is below 1.
  static std::vector<engine::Vec2> roundedRectOutline(float left, float right, float bottom, float top,
                                                     float radius, int segments);
};
