/*
 * Builds custom listeners: the event name becomes the listener id, by which the dispatcher picks
 * the group, and create returns the object autoreleased.
 */
#include "engine/events/EventListenerCustom.h"

namespace engine {

EventListenerCustom::EventListenerCustom(const std::string& eventName) : EventListener(Type::CUSTOM, eventName) {}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback) {
  auto* l = new EventListenerCustom(eventName);
  l->onEvent = std::move(callback);
  l->autorelease();
  return l;
}

}  // namespace engine
