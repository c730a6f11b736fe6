/*
 * Computes the position from start, end and progress alone, so errors do not build up over frames.
 */
#include "engine/actions/JumpTo.h"

#include <cmath>

#include "engine/base/Node.h"

namespace engine {

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps) {
  auto* a = new JumpTo;
  a->initWithDuration(duration);
  a->end_ = position;
  a->height_ = height;
  a->jumps_ = jumps > 0 ? jumps : 0;
  a->autorelease();
  return a;
}

void JumpTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target) start_ = target->getPosition();
}

void JumpTo::update(float t) {
  if (!target_) return;
  if (t >= 1.f) {
    target_->setPosition(end_);
    return;
  }
  // Each hop is the parabola 4h·f·(1 - f) over its share f of the duration.
  float hop = std::fmod(t * static_cast<float>(jumps_), 1.f);
  // With height 40 and 2 jumps, t = 0.25 gives hop 0.5 and the full lift of 40, while t = 0.5
  // gives hop 0 and no lift.
  float lift = height_ * 4.f * hop * (1.f - hop);
  Vec2 delta = end_ - start_;
  target_->setPosition(start_.x + delta.x * t, start_.y + delta.y * t + lift);
}

}  // namespace engine
