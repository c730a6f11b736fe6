// ActionInterval: a timed action. step(dt) accumulates elapsed time from the moment the action
// starts (the first step already counts its dt) and calls update(elapsed / duration), clamped to
// [0, 1]; the action is done once elapsed reaches the duration. A zero duration finishes at the
// first step. Subclasses override startWithTarget (to read the start state) and update(t).
#pragma once

#include "engine/actions/FiniteTimeAction.h"

namespace engine {

class ActionInterval : public FiniteTimeAction {
 public:
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override;
  float getElapsed() const { return elapsed_; }

 protected:
  ActionInterval() = default;
  bool initWithDuration(float seconds);

  float elapsed_ = 0.f;
};

}  // namespace engine
