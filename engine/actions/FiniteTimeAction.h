// FiniteTimeAction: an action with a duration in seconds (0 for instant actions).
#pragma once

#include "engine/actions/Action.h"

namespace engine {

class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return duration_; }
  // Negative durations count as 0.
  void setDuration(float seconds) { duration_ = seconds > 0.f ? seconds : 0.f; }

 protected:
  FiniteTimeAction() = default;
  float duration_ = 0.f;
};

}  // namespace engine
