#include "engine/actions/RemoveSelf.h"

#include "engine/base/Node.h"

namespace engine {

RemoveSelf* RemoveSelf::create(bool cleanup) {
  auto* a = new RemoveSelf;
  a->cleanup_ = cleanup;
  a->autorelease();
  return a;
}

void RemoveSelf::update(float) {
  Node* node = target_;  // cleanup stops this action and clears target_
  if (node) node->removeFromParentAndCleanup(cleanup_);
}

}  // namespace engine
