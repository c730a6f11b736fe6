/*
 * Keeps the elapsed time itself and passes the curved progress to the inner action's update(),
 * without calling the inner step().
 */
#include "engine/actions/EaseBounceIn.h"

namespace engine {
namespace {
// A ball dropped at t = 0 that lands at t = 1 after three shrinking bounces.
float bounceOut(float t) {
  // This is 2.75 squared, so the first arc reaches 1 at t = 1 / 2.75.
  const float k = 7.5625f;
  if (t < 1.f / 2.75f) return k * t * t;
  if (t < 2.f / 2.75f) {
    // Recentres t on the middle of this arc, where the value dips to 0.75.
    t -= 1.5f / 2.75f;
    return k * t * t + 0.75f;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return k * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return k * t * t + 0.984375f;
}
}  // namespace

float EaseBounceIn::bounceIn(float t) {
  if (t <= 0.f) return 0.f;
  if (t >= 1.f) return 1.f;
  // For t = 0.5, bounceOut gives 0.765625, so the result is 0.234375.
  return 1.f - bounceOut(1.f - t);
}

EaseBounceIn* EaseBounceIn::create(ActionInterval* action) {
  if (!action) return nullptr;
  auto* e = new EaseBounceIn;
  action->retain();
  e->inner_ = action;
  e->initWithDuration(action->getDuration());
  e->autorelease();
  return e;
}

EaseBounceIn::~EaseBounceIn() {
  if (inner_) inner_->release();
}

void EaseBounceIn::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  inner_->startWithTarget(target);
}

void EaseBounceIn::stop() {
  inner_->stop();
  ActionInterval::stop();
}

void EaseBounceIn::update(float t) { inner_->update(bounceIn(t)); }

}  // namespace engine
