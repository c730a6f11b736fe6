// EventListenerTouchAllAtOnce: sees all touches of an event together (those no one-by-one
// listener swallowed). There is no claiming: every call gets the touches of that event.
#pragma once

#include <functional>
#include <vector>

#include "engine/events/EventListener.h"

namespace engine {

class Event;
class Touch;

class EventListenerTouchAllAtOnce : public EventListener {
 public:
  using Handler = std::function<void(const std::vector<Touch*>&, Event*)>;

  // An autoreleased listener.
  static EventListenerTouchAllAtOnce* create();

  Handler onTouchesBegan;
  Handler onTouchesMoved;
  Handler onTouchesEnded;
  Handler onTouchesCancelled;

  bool checkAvailable() const override {
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
  }

 protected:
  EventListenerTouchAllAtOnce();
};

}  // namespace engine
