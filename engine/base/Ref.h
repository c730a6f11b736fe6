// Intrusive reference counting for scene objects, actions, listeners and requests.
// A new Ref starts with one reference owned by its creator; release() deletes the object when
// the count reaches zero; autorelease() hands that one reference to the current autorelease
// pool, which gives it up at the end of the frame. Main thread only: the count is not atomic.
#pragma once

#include <memory>

namespace engine {

class Ref {
 public:
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  virtual ~Ref();

  void retain();
  // Deletes the object when the last reference goes. Releasing an object with no references
  // left is a programmer's error: it is logged and ignored instead of freeing twice.
  void release();
  // Returns this, so `return (new T)->autorelease();` reads naturally.
  Ref* autorelease();
  unsigned getReferenceCount() const { return referenceCount_; }

  // Shared liveness flag used by WeakPtr: true while this object exists.
  std::shared_ptr<const bool> livenessToken() const;

 protected:
  Ref() = default;

 private:
  unsigned referenceCount_ = 1;
  mutable std::shared_ptr<bool> alive_;
};

}  // namespace engine
