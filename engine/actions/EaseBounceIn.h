// EaseBounceIn: plays a timed action through a bounce-in curve (small bounces that grow towards
// the end, the mirror image of a ball dropped onto the floor).
#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

class EaseBounceIn : public ActionInterval {
 public:
  // The inner action is retained. Null gives null.
  static EaseBounceIn* create(ActionInterval* action);
  ~EaseBounceIn() override;

  // The curve itself: 0 at 0, 1 at 1.
  static float bounceIn(float t);

  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 protected:
  EaseBounceIn() = default;
  ActionInterval* inner_ = nullptr;
};

}  // namespace engine
