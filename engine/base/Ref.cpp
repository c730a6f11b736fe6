/*
 * Counts references and ties them to a shared flag that the destructor sets to false, so holders
 * of the token can outlive the object and still ask about it.
 */
#include "engine/base/Ref.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"

namespace engine {

Ref::~Ref() {
  if (alive_) *alive_ = false;
}

void Ref::retain() { ++referenceCount_; }

void Ref::release() {
  if (referenceCount_ == 0) {
    log("Ref", "release of an object with no references left (%p)", static_cast<void*>(this));
    return;
  }
  if (--referenceCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
  AutoreleasePool::getCurrent().addObject(this);
  return this;
}

std::shared_ptr<const bool> Ref::livenessToken() const {
  // Made on first request, so unwatched objects cost no allocation.
  if (!alive_) alive_ = std::make_shared<bool>(true);
  return alive_;
}

}  // namespace engine
