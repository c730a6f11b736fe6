/*
 * Interpolates each axis separately between the scale saved at start and the end values.
 */
#include "engine/actions/ScaleTo.h"

#include "engine/base/Node.h"

namespace engine {

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
  auto* a = new ScaleTo;
  a->initWithDuration(duration);
  a->endX_ = scaleX;
  a->endY_ = scaleY;
  a->autorelease();
  return a;
}

void ScaleTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target) {
    // Read here and not in create(), since the scale may change before the action starts.
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
  }
}

void ScaleTo::update(float t) {
  if (!target_) return;
  // Sets the exact end values, free of rounding.
  if (t >= 1.f) {
    target_->setScale(endX_, endY_);
    return;
  }
  // From 1 to 3, t = 0.25 gives 1.5.
  target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

}  // namespace engine
