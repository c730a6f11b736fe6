// MoveBy: moves a node's position by a fixed offset from where it is at start, linearly.
#pragma once

#include "engine/actions/ActionInterval.h"
#include "engine/base/Types.h"

namespace engine {

class MoveBy : public ActionInterval {
 public:
  static MoveBy* create(float duration, const Vec2& delta);
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  MoveBy() = default;
  Vec2 start_;
  Vec2 delta_;
};

}  // namespace engine
