/*
 * Runs a zoom whose steps each set the scale, then move the content, then call the layer's
 * operation, so the operation sees the step's new scale and position. The action is started on the
 * content as it is created.
 */
#include "core/map/AnimateZoom.h"

#include "core/map/SimpleDragZoomLayer.h"
#include "engine/base/Node.h"

AnimateZoom* AnimateZoom::create(float duration, float targetScale, const engine::Vec2& screenCentre,
                                 const engine::Vec2& tapPoint, engine::Node* content, SimpleDragZoomLayer* layer,
                                 Operation operation) {
  auto* action = new AnimateZoom;
  action->initWithDuration(duration);
  action->endX_ = targetScale;
  action->endY_ = targetScale;
  action->screenCentre_ = screenCentre;
  action->tapPoint_ = tapPoint;
  action->content_ = content;
  action->layer_ = layer;
  action->operation_ = operation;
  action->autorelease();
  if (content) action->startWithTarget(content);
  return action;
}

void AnimateZoom::update(float t) {
  if (!target_) return;
  ScaleTo::update(t);
  if (content_) content_->setPosition(content_->getPosition() - (tapPoint_ - screenCentre_) * t);
  // Fetched afresh at each step, since the layer may have gone since the last one.
  SimpleDragZoomLayer* layer = layer_.get();
  if (layer && operation_) (layer->*operation_)();
}
