// JumpTo: moves a node to a point in `jumps` parabolic hops of `height` design units; x moves
// linearly, each hop rises and falls within an equal share of the duration.
#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/base/Types.h"

namespace engine {

class JumpTo : public ActionInterval {
 public:
  // Negative jump counts count as 0 (a straight move).
  static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  JumpTo() = default;
  Vec2 start_;
  Vec2 end_;
  float height_ = 0.f;
  int jumps_ = 1;
};

}  // namespace engine
