// EventManage: registering for and dispatching the game's custom events (EventType) on the
// Stage's event dispatcher. Dispatch is synchronous: every listener has run when a dispatch
// returns. Main thread only.
#pragma once

#include <functional>

#include "core/services/EventType.h"

namespace engine {
class EventCustom;
class EventListenerCustom;
class Node;
}  // namespace engine

struct UserInfo;

class EventManage {
 public:
  EventManage() = delete;

  // Adds a listener for `type` with the fixed priority type + 1 (1 to 4). A fixed-priority
  // listener is not tied to `node`'s life: keep the returned listener (borrowed; the dispatcher
  // holds it) and remove it with EventDispatcher::removeEventListener when done, at the latest
  // when the node exits. Null when `type` is not an EventType or the callback is empty.
  static engine::EventListenerCustom* registerEvent(EventType type, engine::Node* node,
                                                    std::function<void(engine::EventCustom*)> callback);

  static void dispatchLoginEvent();
  static void dispatchLoginOutEvent();
  // The profile is the event's user data, borrowed for the dispatch.
  static void dispatchUserInfoChange(UserInfo* profile);
};
