// WeakPtr<T>: a non-owning handle to a Ref object that knows whether the object still exists.
// get() returns null once the object has been destroyed, so a callback that may outlive its
// node (an HTTP reply, a delayed call) checks before touching it. It never keeps the object
// alive; to use the object across a call that might destroy it, take a RefPtr from get().
#pragma once

#include <memory>

#include "engine/base/Ref.h"

namespace engine {

template <class T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(T* object) : ptr_(object) {
    if (ptr_) alive_ = static_cast<const Ref*>(ptr_)->livenessToken();
  }

  T* get() const { return (alive_ && *alive_) ? ptr_ : nullptr; }
  bool expired() const { return get() == nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    ptr_ = nullptr;
    alive_.reset();
  }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<const bool> alive_;
};

}  // namespace engine
