/*
 * Turns frame times into progress for update(), counting from the last start.
 */
#include "engine/actions/ActionInterval.h"

#include <algorithm>

namespace engine {

bool ActionInterval::initWithDuration(float seconds) {
  setDuration(seconds);
  return true;
}

void ActionInterval::startWithTarget(Node* target) {
  FiniteTimeAction::startWithTarget(target);
  elapsed_ = 0.f;
}

void ActionInterval::step(float dt) {
  elapsed_ += dt > 0.f ? dt : 0.f;
  // A zero duration skips the division. With duration 2, elapsed 0.5 gives 0.25 and elapsed 3
  // gives 1.
  float t = duration_ > 0.f ? std::min(1.f, elapsed_ / duration_) : 1.f;
  update(t);
}

bool ActionInterval::isDone() const { return elapsed_ >= duration_; }

}  // namespace engine
