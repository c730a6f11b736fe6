// RepeatForever: restarts a timed action each time it finishes, carrying left-over time into the
// next round. Never done; stop it or clean up its node.
#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

class RepeatForever : public ActionInterval {
 public:
  // The inner action is retained. Null gives null.
  static RepeatForever* create(ActionInterval* action);
  ~RepeatForever() override;

  void startWithTarget(Node* target) override;
  void stop() override;
  void step(float dt) override;
  bool isDone() const override { return false; }
  ActionInterval* getInnerAction() const { return inner_; }

 protected:
  RepeatForever() = default;
  ActionInterval* inner_ = nullptr;
};

}  // namespace engine
