// EventListenerCustom: called for every EventCustom with its name.
#pragma once

#include <functional>
#include <string>

#include "engine/events/EventListener.h"

namespace engine {

class EventCustom;

class EventListenerCustom : public EventListener {
 public:
  // An autoreleased listener.
  static EventListenerCustom* create(const std::string& eventName,
                                     std::function<void(EventCustom*)> callback);

  // The name is the listener id, fixed at construction because it selects the group.
  const std::string& getEventName() const { return getListenerId(); }
  // With an empty onEvent the dispatcher refuses to register the listener, and skips it if the
  // callback is cleared later.
  bool checkAvailable() const override { return static_cast<bool>(onEvent); }

  std::function<void(EventCustom*)> onEvent;

 protected:
  explicit EventListenerCustom(const std::string& eventName);
};

}  // namespace engine
