// ScaleTo: changes a node's x and y scale from their values at start to fixed values, linearly.
#pragma once

#include "engine/actions/ActionInterval.h"

namespace engine {

class ScaleTo : public ActionInterval {
 public:
  static ScaleTo* create(float duration, float scale);
  static ScaleTo* create(float duration, float scaleX, float scaleY);
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  ScaleTo() = default;
  float startX_ = 1.f, startY_ = 1.f;
  float endX_ = 1.f, endY_ = 1.f;
};

}  // namespace engine
