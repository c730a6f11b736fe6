// ActionInstant: an action with no duration, performed by its first step (update(1)).
#pragma once

#include "engine/actions/FiniteTimeAction.h"

namespace engine {

class ActionInstant : public FiniteTimeAction {
 public:
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  bool isDone() const override { return done_; }

 protected:
  ActionInstant() = default;
  bool done_ = false;
};

}  // namespace engine
