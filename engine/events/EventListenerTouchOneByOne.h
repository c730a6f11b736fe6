// EventListenerTouchOneByOne: sees touches one at a time. onTouchBegan returns true to claim the
// touch; only a claimer gets that touch's moved, ended and cancelled calls. With swallowing on,
// a claimed touch is hidden from every later listener (one-by-one and all-at-once).
#pragma once

#include <functional>
#include <vector>

#include "engine/events/EventListener.h"

namespace engine {

class Event;
class Touch;

class EventListenerTouchOneByOne : public EventListener {
 public:
  // An autoreleased listener.
  static EventListenerTouchOneByOne* create();

  std::function<bool(Touch*, Event*)> onTouchBegan;
  std::function<void(Touch*, Event*)> onTouchMoved;
  std::function<void(Touch*, Event*)> onTouchEnded;
  std::function<void(Touch*, Event*)> onTouchCancelled;

  void setSwallowTouches(bool swallow) { swallow_ = swallow; }
  bool isSwallowTouches() const { return swallow_; }
  bool checkAvailable() const override { return static_cast<bool>(onTouchBegan); }
  // Ids of the touches this listener has claimed and that have not ended yet.
  const std::vector<int>& getClaimedTouchIds() const { return claimed_; }

 protected:
  EventListenerTouchOneByOne();

 private:
  friend class EventDispatcher;
  std::vector<int> claimed_;
  bool swallow_ = false;
};

}  // namespace engine
