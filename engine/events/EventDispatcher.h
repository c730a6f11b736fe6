// EventDispatcher: delivers touch and custom events to registered listeners, synchronously.
//
// Registration. A listener is added either with a fixed priority (any non-zero int; lower runs
// first) or with the scene-graph priority of a node. The dispatcher retains its listeners until
// they are removed. A node's listeners go when the node is cleaned up or destroyed.
//
// Order, per kind of listener (one-by-one touch, all-at-once touch, each custom event name):
//   1. fixed priority < 0, lowest first;
//   2. scene-graph listeners, the node drawn on top first. Draw order is, recursively: the
//      children with local z < 0, the node, the children with z >= 0 (children sorted by z,
//      then arrival). Listeners of one node run in the order they were added;
//   3. fixed priority > 0, lowest first.
// Equal fixed priorities run in the order they were added.
//
// Touches. One-by-one listeners run before all-at-once listeners. For each touch that begins,
// one-by-one listeners are asked in order; a listener whose onTouchBegan returns true claims it
// and later gets that touch's moves, end or cancel. A swallowing claimer hides the touch from all
// later listeners; all-at-once listeners get the touches that nobody swallowed.
//
// Who receives. Only enabled, unpaused listeners whose handler is set; for scene-graph
// listeners, only while their node is running (in the running scene). Touches are not
// dispatched while touch dispatch is switched off (the Stage does so during a transition).
//
// Re-entrancy. Handlers may add or remove listeners (their own too), remove or destroy nodes
// and dispatch further events. A listener added during a dispatch is first called by the next
// dispatch; one removed during a dispatch is not called again, even later in that dispatch.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Event;
class EventCustom;
class EventListener;
class EventListenerCustom;
class EventTouch;
class Node;
class Touch;

class EventDispatcher {
 public:
  EventDispatcher();
  ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  // Refused with a log line: null listener or node, a listener already registered, a listener
  // without its handler, fixed priority 0.
  void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
  void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
  // A fixed-priority (1) listener for the named custom event; returned borrowed (the
  // dispatcher holds it) so the caller can remove it later.
  EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                              std::function<void(EventCustom*)> callback);

  void removeEventListener(EventListener* listener);
  // `recursive` also removes the listeners of the node's descendants.
  void removeEventListenersForTarget(Node* node, bool recursive = false);
  void removeCustomEventListeners(const std::string& eventName);
  void removeAllEventListeners();
  void pauseEventListenersForTarget(Node* node, bool recursive = false);
  void resumeEventListenersForTarget(Node* node, bool recursive = false);
  bool hasEventListener(const std::string& listenerId) const;
  size_t getListenerCount() const;

  void dispatchEvent(Event* event);
  void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);
  void dispatchTouchEvent(EventTouch* event);

  // Switches all dispatch on or off.
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }
  // Switches touch dispatch alone (custom events still flow).
  void setTouchDispatchEnabled(bool enabled) { touchEnabled_ = enabled; }
  bool isTouchDispatchEnabled() const { return touchEnabled_; }

 private:
  using Order = std::vector<EventListener*>;
  struct Group;

  bool addListener(EventListener* listener, const char* caller);
  Group* groupFor(const EventListener* listener);
  Group* findCustomGroup(const std::string& eventName) const;
  std::shared_ptr<const Order> sortedListeners(Group& group);
  bool canReceive(const EventListener* listener) const;
  void unregister(EventListener* listener);
  void dispatchCustom(EventCustom* event);
  void dispatchOneByOne(EventTouch* event, std::vector<Touch*>& unswallowed);
  void dispatchAllAtOnce(EventTouch* event, const std::vector<Touch*>& touches);
  void releasePending();

  std::unique_ptr<Group> oneByOne_;
  std::unique_ptr<Group> allAtOnce_;
  std::unordered_map<std::string, std::unique_ptr<Group>> custom_;  // by event name
  std::unordered_map<Node*, std::vector<EventListener*>> nodeListeners_;
  std::vector<EventListener*> pendingRelease_;  // removed during a dispatch
  int dispatching_ = 0;
  unsigned long nextSerial_ = 0;
  bool enabled_ = true;
  bool touchEnabled_ = true;
};

}  // namespace engine
