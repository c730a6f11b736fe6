// The autorelease pool: objects handed to it give up one reference when the pool is drained.
// There is always a default pool; the Stage drains the current pool at the end of every frame
// step. A pool constructed on the stack becomes the current one until it is destroyed (and it
// drains itself then), which benchmarks and tools use to bound the life of temporary objects.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Ref;

class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

  static AutoreleasePool& getCurrent();

  void addObject(Ref* object);
  // Releases every object once, in the order they were added. Objects autoreleased while the
  // pool drains (by destructors) are released in the same drain.
  void clear();
  bool contains(const Ref* object) const;
  size_t size() const { return objects_.size(); }

 private:
  struct DefaultTag {};
  explicit AutoreleasePool(DefaultTag);

  std::vector<Ref*> objects_;
  bool clearing_ = false;
};

}  // namespace engine
