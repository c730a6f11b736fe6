/*
 * Ties the game's event types to the Stage's event dispatcher. Registration and dispatch both take
 * the event name from getEventName, so a listener and the dispatch meant for it cannot drift apart
 * in spelling.
 */
#include "core/services/EventManage.h"

#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"

const char* getEventName(EventType type) {
  switch (type) {
    case LOGIN_EVENT:
      return "LOGIN_EVENt";
    case LOGIN_OUT_EVENT:
      return "LOGIN_OUT_EVENt";
    case USER_INFO_CHANGE_EVENT:
      return "USER_INFO_CHANGE_EVENt";
    case USER_WALLET_CHANGE_EVENT:
      return "USER_WALLET_CHANGE_EVENt";
  }
  // Reached by a value cast from outside the enumeration; registerEvent relies on this null to
  // refuse it.
  return nullptr;
}

engine::EventListenerCustom* EventManage::registerEvent(EventType type, engine::Node* /*node*/,
                                                        std::function<void(engine::EventCustom*)> callback) {
  const char* name = getEventName(type);
  if (!name || !callback) return nullptr;
  engine::EventListenerCustom* listener = engine::EventListenerCustom::create(name, std::move(callback));
  // LOGIN_EVENT (0) gets priority 1 and USER_WALLET_CHANGE_EVENT (3) gets 4. Listeners of one type
  // all share a priority, so it does not rank them among themselves.
  engine::Stage::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener,
                                                                                      static_cast<int>(type) + 1);
  return listener;
}

void EventManage::dispatchLoginEvent() {
  engine::Stage::getInstance()->getEventDispatcher()->dispatchCustomEvent(getEventName(LOGIN_EVENT));
}

void EventManage::dispatchLoginOutEvent() {
  engine::Stage::getInstance()->getEventDispatcher()->dispatchCustomEvent(getEventName(LOGIN_OUT_EVENT));
}

void EventManage::dispatchUserInfoChange(UserInfo* profile) {
  engine::Stage::getInstance()->getEventDispatcher()->dispatchCustomEvent(getEventName(USER_INFO_CHANGE_EVENT),
                                                                        profile);
}
