#include "engine/base/VisibleAreaLayout.h"

#include <vector>

#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"

namespace engine {

void layOutForVisibleArea(Node* root, const Rect& visible) {
  if (!root) return;
  if (auto* node = dynamic_cast<VisibleAreaLayout*>(root)) node->layoutInVisibleArea(visible);
  // A copy with references held: laying a node out may add or remove children.
  std::vector<RefPtr<Node>> children(root->getChildren().begin(), root->getChildren().end());
  for (const RefPtr<Node>& child : children) layOutForVisibleArea(child.get(), visible);
}

}  // namespace engine
