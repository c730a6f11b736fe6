/*
 * Keeps a stack of pools, the last one being current, and releases a pool's objects when it is
 * cleared or destroyed. With no pool on the stack, a default one serves.
 */
#include "engine/base/AutoreleasePool.h"

#include <algorithm>

#include "engine/base/Ref.h"

namespace engine {
namespace {
std::vector<AutoreleasePool*>& poolStack() {
  static std::vector<AutoreleasePool*> stack;
  return stack;
}
}  // namespace

AutoreleasePool::AutoreleasePool() { poolStack().push_back(this); }

// Stays off the stack, so any constructed pool takes precedence.
AutoreleasePool::AutoreleasePool(DefaultTag) {}

AutoreleasePool::~AutoreleasePool() {
  clear();
  auto& stack = poolStack();
  auto it = std::find(stack.begin(), stack.end(), this);
  if (it != stack.end()) stack.erase(it);
}

AutoreleasePool& AutoreleasePool::getCurrent() {
  auto& stack = poolStack();
  if (!stack.empty()) return *stack.back();
  // Never destroyed: objects may still be autoreleased while statics are torn down.
  static AutoreleasePool* defaultPool = new AutoreleasePool(DefaultTag{});
  return *defaultPool;
}

void AutoreleasePool::addObject(Ref* object) {
  if (object) objects_.push_back(object);
}

void AutoreleasePool::clear() {
  if (clearing_) return;
  clearing_ = true;
  while (!objects_.empty()) {
    std::vector<Ref*> batch;
    // Emptying objects_ first lets destructors autorelease more objects without disturbing the
    // loop over batch; the outer loop then releases those too.
    batch.swap(objects_);
    for (Ref* object : batch) object->release();
  }
  clearing_ = false;
}

bool AutoreleasePool::contains(const Ref* object) const {
  return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
