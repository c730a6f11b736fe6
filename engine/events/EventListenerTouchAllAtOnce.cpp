/*
 * Creates autoreleased listeners under one shared id; at least one handler must be set before
 * registration.
 */
#include "engine/events/EventListenerTouchAllAtOnce.h"

namespace engine {

EventListenerTouchAllAtOnce::EventListenerTouchAllAtOnce()
    : EventListener(Type::TOUCH_ALL_AT_ONCE, TOUCH_ALL_AT_ONCE_ID) {}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
  auto* l = new EventListenerTouchAllAtOnce;
  l->autorelease();
  return l;
}

}  // namespace engine
