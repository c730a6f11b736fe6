// RefPtr<T>: an owning handle to a Ref object. It retains on construction or assignment and
// releases on destruction or reset, so a held object outlives the frame's autorelease drain.
#pragma once

#include <cstddef>
#include <utility>

namespace engine {

template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}
  // Retains `object` (which may be null).
  RefPtr(T* object) : ptr_(object) {
    if (ptr_) ptr_->retain();
  }
  RefPtr(const RefPtr& o) : RefPtr(o.ptr_) {}
  RefPtr(RefPtr&& o) noexcept : ptr_(o.ptr_) { o.ptr_ = nullptr; }
  template <class U>
  RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
  ~RefPtr() { reset(); }

  RefPtr& operator=(const RefPtr& o) {
    reset(o.ptr_);
    return *this;
  }
  RefPtr& operator=(RefPtr&& o) noexcept {
    if (this != &o) {
      T* old = ptr_;
      ptr_ = o.ptr_;
      o.ptr_ = nullptr;
      if (old) old->release();
    }
    return *this;
  }
  RefPtr& operator=(T* object) {
    reset(object);
    return *this;
  }

  // Retains the new object before releasing the old one, so resetting to the same object is safe.
  void reset(T* object = nullptr) {
    if (object) object->retain();
    T* old = ptr_;
    ptr_ = object;
    if (old) old->release();
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  bool operator==(const RefPtr& o) const { return ptr_ == o.ptr_; }
  bool operator!=(const RefPtr& o) const { return ptr_ != o.ptr_; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace engine
