// VisibleAreaLayout: a node that lays itself out in the part of the design area the frame shows
// (the visible rectangle). With the no-border policy a frame of another shape than the design
// cuts the design area's sides (tall phones) or its top and bottom (tablets, landscape), so what
// a player must see or tap is placed against the visible rectangle, not the window's edges; and
// when the frame changes size, layOutForVisibleArea walks the scene again so every such node
// follows the new rectangle.
// Main thread only.
#pragma once

#include "engine/base/Types.h"

namespace engine {

class Node;

class VisibleAreaLayout {
 public:
  virtual ~VisibleAreaLayout() = default;
  // Places the node's parts in `visible` (design units, in the scene's space).
  virtual void layoutInVisibleArea(const Rect& visible) = 0;
};

// Calls layoutInVisibleArea with `visible` on `root` and every node below it that is a
// VisibleAreaLayout, parents before their children. Null `root`: nothing.
void layOutForVisibleArea(Node* root, const Rect& visible);

}  // namespace engine
