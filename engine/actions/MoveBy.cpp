/*
 * Sets the position from the saved start on each update, so uneven frames do not add up errors.
 */
#include "engine/actions/MoveBy.h"

#include "engine/base/Node.h"

namespace engine {

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
  auto* a = new MoveBy;
  a->initWithDuration(duration);
  a->delta_ = delta;
  a->autorelease();
  return a;
}

void MoveBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // Read again on a restart, so a repeated move continues from where the node is.
  if (target) start_ = target->getPosition();
}

void MoveBy::update(float t) {
  if (target_) target_->setPosition(start_ + delta_ * t);
}

}  // namespace engine
