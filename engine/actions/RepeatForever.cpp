/*
 * Drives the inner action by step() and restarts it when done; the wrapper's own elapsed_ is not
 * advanced.
 */
#include "engine/actions/RepeatForever.h"

namespace engine {

RepeatForever* RepeatForever::create(ActionInterval* action) {
  if (!action) return nullptr;
  auto* r = new RepeatForever;
  action->retain();
  r->inner_ = action;
  r->initWithDuration(action->getDuration());
  r->autorelease();
  return r;
}

RepeatForever::~RepeatForever() {
  if (inner_) inner_->release();
}

void RepeatForever::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  inner_->startWithTarget(target);
}

void RepeatForever::stop() {
  inner_->stop();
  ActionInterval::stop();
}

void RepeatForever::step(float dt) {
  if (!target_) return;
  inner_->step(dt);
  // Bounded: a tiny inner duration must not spin a long frame forever.
  for (int round = 0; round < 1000 && target_ && inner_->isDone(); ++round) {
    // Read before the restart resets it: with duration 1 and elapsed 1.25, the next round begins
    // with 0.25.
    float over = inner_->getElapsed() - inner_->getDuration();
    inner_->stop();
    inner_->startWithTarget(target_);
    // With no time left over, or a zero duration, the next round waits for the next frame.
    if (!(over > 0.f) || inner_->getDuration() <= 0.f) break;
    inner_->step(over);
  }
}

}  // namespace engine
