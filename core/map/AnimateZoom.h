// AnimateZoom: the double-tap zoom of SimpleDragZoomLayer. A scale-to action that, at every
// step, also shifts the content towards the screen centre by the tap point's offset from it,
// scaled by the progress (the shift is applied again at each step, from the content's position
// at that step), and then calls a member operation of the layer (its frame limits).
// Ownership: create returns an autoreleased action; the content and the layer are not retained
// (the layer lives inside the content, so both outlive the action running on the content).
#pragma once

#include "engine/actions/ScaleTo.h"
#include "engine/base/Types.h"
#include "engine/base/WeakPtr.h"

namespace engine {
class Node;
}

class SimpleDragZoomLayer;

class AnimateZoom : public engine::ScaleTo {
 public:
  using Operation = void (SimpleDragZoomLayer::*)();

  // An action of `duration` seconds towards `targetScale`, already started on `content`.
  // `screenCentre` and `tapPoint` are world coordinates; `operation` is called on `layer` after
  // each step (a null layer or operation calls nothing).
  static AnimateZoom* create(float duration, float targetScale, const engine::Vec2& screenCentre,
                             const engine::Vec2& tapPoint, engine::Node* content, SimpleDragZoomLayer* layer,
                             Operation operation);
  ~AnimateZoom() override = default;

  void update(float t) override;

 protected:
  AnimateZoom() = default;

 private:
  engine::Vec2 screenCentre_;
  engine::Vec2 tapPoint_;
  engine::Node* content_ = nullptr;
  // The layer is a child of the content and may be removed while the zoom runs on.
  engine::WeakPtr<SimpleDragZoomLayer> layer_;
  Operation operation_ = nullptr;
};
