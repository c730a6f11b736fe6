// RemoveSelf: removes its node from the parent (with clean-up by default) as an instant step.
// Safe as the last part of a sequence on that node: the manager keeps the node alive until the
// step returns.
#pragma once

#include "engine/actions/ActionInstant.h"

namespace engine {

class RemoveSelf : public ActionInstant {
 public:
  static RemoveSelf* create(bool cleanup = true);
  void update(float t) override;

 protected:
  RemoveSelf() = default;
  bool cleanup_ = true;
};

}  // namespace engine
