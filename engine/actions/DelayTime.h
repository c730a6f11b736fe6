// DelayTime: does nothing for a duration; used inside sequences.
#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

class DelayTime : public ActionInterval {
 public:
  static DelayTime* create(float duration);
  void update(float) override {}

 protected:
  DelayTime() = default;
};

}  // namespace engine
