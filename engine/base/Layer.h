// Layer: a node that can receive touches through overridable handlers. setTouchEnabled(true)
// registers a listener with scene-graph priority on the layer, one-by-one (onTouchBegan ...)
// or all-at-once (onTouchesBegan ...) according to the touch mode. A layer's content size is
// the View's visible size at creation.
#pragma once

#include <vector>

#include "engine/base/Node.h"

namespace engine {

class Event;
class EventListener;

class Layer : public Node {
 public:
  enum class TouchMode { ONE_BY_ONE, ALL_AT_ONCE };

  // An autoreleased layer.
  static Layer* create();
  bool init() override;
  ~Layer() override;
  const char* typeName() const override { return "Layer"; }
  void onEnter() override;

  // Registers (or drops) the layer's touch listener. Changing the mode or the swallow switch
  // of an enabled layer re-registers it. Clean-up drops the listener; an enabled layer that
  // enters the stage again registers a new one.
  void setTouchEnabled(bool enabled);
  bool isTouchEnabled() const { return touchEnabled_; }
  void setTouchMode(TouchMode mode);
  TouchMode getTouchMode() const { return touchMode_; }
  // One-by-one mode only: a touch claimed by this layer is hidden from later listeners.
  void setSwallowsTouches(bool swallow);
  bool isSwallowsTouches() const { return swallowsTouches_; }

  // One-by-one handlers. Returning true from onTouchBegan claims the touch; the default claims
  // nothing.
  virtual bool onTouchBegan(Touch* touch, Event* event);
  virtual void onTouchMoved(Touch* touch, Event* event);
  virtual void onTouchEnded(Touch* touch, Event* event);
  virtual void onTouchCancelled(Touch* touch, Event* event);
  // All-at-once handlers: every touch of the event that no one-by-one listener swallowed.
  virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
  virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
  virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
  virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

 protected:
  Layer() = default;

 private:
  void registerTouchListener();
  void dropTouchListener();

  bool touchEnabled_ = false;
  TouchMode touchMode_ = TouchMode::ONE_BY_ONE;
  bool swallowsTouches_ = true;
  EventListener* touchListener_ = nullptr;  // retained while registered
};

}  // namespace engine
