/*
 * Blends from the position saved at start to end_, using progress alone.
 */
#include "engine/actions/MoveTo.h"

#include "engine/base/Node.h"

namespace engine {

MoveTo* MoveTo::create(float duration, const Vec2& position) {
  auto* a = new MoveTo;
  a->initWithDuration(duration);
  a->end_ = position;
  a->autorelease();
  return a;
}

void MoveTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target) start_ = target->getPosition();
}

void MoveTo::update(float t) {
  // From t = 1 on, end_ is used as it is, so rounding cannot leave the node beside it.
  if (target_) target_->setPosition(t >= 1.f ? end_ : start_ + (end_ - start_) * t);
}

}  // namespace engine
