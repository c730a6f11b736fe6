/*
 * Creates autoreleased listeners under one shared id; onTouchBegan must be set before
 * registration.
 */
#include "engine/events/EventListenerTouchOneByOne.h"

namespace engine {

EventListenerTouchOneByOne::EventListenerTouchOneByOne()
    : EventListener(Type::TOUCH_ONE_BY_ONE, TOUCH_ONE_BY_ONE_ID) {}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
  auto* l = new EventListenerTouchOneByOne;
  l->autorelease();
  return l;
}

}  // namespace engine
