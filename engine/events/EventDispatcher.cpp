/*
 * Sorts listeners into groups (one per touch kind, one per custom event name) and calls them
 * synchronously in a cached order. Registration retains a listener, appends it to its group and
 * marks the group dirty; the next dispatch asks sortedListeners for an order, rebuilt only if the
 * group or the scene graph has changed. Each listener in that order is tested with canReceive just
 * before its call, so removals, pauses and node exits made by earlier handlers take effect at
 * once. dispatching_ counts nested dispatches, and while it is above zero the release of removed
 * listeners is put off through pendingRelease_.
 */
#include "engine/events/EventDispatcher.h"

#include <algorithm>
#include <utility>

#include "engine/base/Log.h"
#include "engine/base/Node.h"
#include "engine/events/EventCustom.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/EventTouch.h"
#include "engine/events/Touch.h"

namespace engine {

// The listeners that compete for the same events, with their cached order. A change to `listeners`
// must set `dirty`, or the next dispatch would go on using the old order. Pausing and disabling
// need not, since canReceive tests those at call time.
struct EventDispatcher::Group {
  std::vector<EventListener*> listeners;  // registered ones, in registration order
  // Never edited once built: a rebuild stores a new vector, so a dispatch that holds the old one
  // can go on iterating.
  std::shared_ptr<const Order> sorted;    // cached dispatch order
  bool dirty = true;                      // listeners changed since `sorted` was built
  bool hasSceneGraph = false;             // `sorted` depends on the scene graph
  uint64_t graphVersion = 0;              // Node::sceneGraphVersion() when `sorted` was built
};

namespace {

// Numbers the subtree in draw order. Both loops share `i` and the first stops at the first child
// with z >= 0, so this relies on children sorted by z. A node P with children A (z -1) and B (z 0)
// gives A=0, P=1, B=2; touches are then offered to B, P, A.
void visitInDrawOrder(const Node* node, std::unordered_map<const Node*, size_t>& order, size_t& counter) {
  const auto& children = node->getChildren();
  size_t i = 0;
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) visitInDrawOrder(children[i], order, counter);
  order[node] = counter++;
  for (; i < children.size(); ++i) visitInDrawOrder(children[i], order, counter);
}

// A node without a parent is its own root, so nodes outside the running scene can be numbered too.
const Node* rootOf(const Node* node) {
  while (node->getParent()) node = node->getParent();
  return node;
}

}  // namespace

EventDispatcher::EventDispatcher() : oneByOne_(new Group), allAtOnce_(new Group) {}

EventDispatcher::~EventDispatcher() {
  // Goes through unregister, so listeners that someone else still retains are left marked as
  // unregistered and without a node.
  removeAllEventListeners();
  releasePending();
}

// --- registration -----------------------------------------------------------------------------

EventDispatcher::Group* EventDispatcher::groupFor(const EventListener* listener) {
  switch (listener->getType()) {
    case EventListener::Type::TOUCH_ONE_BY_ONE: return oneByOne_.get();
    case EventListener::Type::TOUCH_ALL_AT_ONCE: return allAtOnce_.get();
    case EventListener::Type::CUSTOM: break;
  }
  // operator[] makes an empty slot for a new event name, filled on the next line. The map owns
  // groups by pointer, so a rehash doesn't move a Group.
  auto& group = custom_[listener->getListenerId()];
  if (!group) group.reset(new Group);
  return group.get();
}

// Lookup that creates nothing: dispatching or querying an unknown name leaves the map as it was.
EventDispatcher::Group* EventDispatcher::findCustomGroup(const std::string& eventName) const {
  auto it = custom_.find(eventName);
  return it == custom_.end() ? nullptr : it->second.get();
}

// Only checks whether the listener may be added and logs a refusal; the callers do the
// registering. It must run before they touch any field, since a listener that is already
// registered would otherwise lose its place and node.
bool EventDispatcher::addListener(EventListener* listener, const char* caller) {
  if (!listener) {
    log("Events", "%s: null listener", caller);
    return false;
  }
  if (listener->registered_) {
    log("Events", "%s: the listener is already registered", caller);
    return false;
  }
  if (!listener->checkAvailable()) {
    log("Events", "%s: the listener has no handler", caller);
    return false;
  }
  return true;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
  if (!addListener(listener, "addEventListenerWithSceneGraphPriority")) return;
  if (!node) {
    log("Events", "addEventListenerWithSceneGraphPriority: null node");
    return;
  }
  listener->retain();
  listener->registered_ = true;
  // Priority 0 is the mark by which sortedListeners and canReceive recognise a scene-graph
  // listener.
  listener->fixedPriority_ = 0;
  listener->node_ = node;
  // A pause belongs to one registration: a listener paused before its removal starts unpaused when
  // added again.
  listener->paused_ = false;
  // Serials only grow, so they break ties in registration order, which std::sort alone wouldn't
  // keep.
  listener->serial_ = nextSerial_++;
  Group* group = groupFor(listener);
  group->listeners.push_back(listener);
  group->dirty = true;
  // Second index, by node, for removing or pausing a node's listeners without searching the
  // groups. It must match node_, and unregister undoes both.
  nodeListeners_[node].push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
  if (!addListener(listener, "addEventListenerWithFixedPriority")) return;
  // Zero would put the listener among the scene-graph ones, where sorting reads node_, which is
  // null here.
  if (fixedPriority == 0) {
    log("Events", "addEventListenerWithFixedPriority: priority 0 is kept for scene-graph listeners");
    return;
  }
  listener->retain();
  listener->registered_ = true;
  listener->fixedPriority_ = fixedPriority;
  listener->node_ = nullptr;
  listener->paused_ = false;
  listener->serial_ = nextSerial_++;
  Group* group = groupFor(listener);
  group->listeners.push_back(listener);
  group->dirty = true;
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             std::function<void(EventCustom*)> callback) {
  EventListenerCustom* listener = EventListenerCustom::create(eventName, std::move(callback));
  addEventListenerWithFixedPriority(listener, 1);
  // The new listener is autoreleased, so only the dispatcher's retain keeps it for longer. If
  // registration was refused, as with an empty callback, the caller gets null instead of a pointer
  // that is about to expire.
  return listener->isRegistered() ? listener : nullptr;
}

// Expects a registered listener and gives up the reference taken at registration. registered_ is
// cleared first, so a dispatch that still has the listener in its order skips it in canReceive.
void EventDispatcher::unregister(EventListener* listener) {
  listener->registered_ = false;
  Group* group = groupFor(listener);
  auto& list = group->listeners;
  list.erase(std::remove(list.begin(), list.end(), listener), list.end());
  group->dirty = true;
  if (Node* node = listener->node_) {
    auto it = nodeListeners_.find(node);
    if (it != nodeListeners_.end()) {
      auto& mine = it->second;
      mine.erase(std::remove(mine.begin(), mine.end(), listener), mine.end());
      // Drops the entry with its last listener, so the map doesn't keep a key for a node that may
      // be destroyed.
      if (mine.empty()) nodeListeners_.erase(it);
    }
    listener->node_ = nullptr;
  }
  if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE)
    static_cast<EventListenerTouchOneByOne*>(listener)->claimed_.clear();
  // A dispatch in progress may still hold the pointer in its order: release when it is over.
  if (dispatching_)
    pendingRelease_.push_back(listener);
  else
    listener->release();
}

void EventDispatcher::removeEventListener(EventListener* listener) {
  if (listener && listener->registered_) unregister(listener);
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
  if (!node) return;
  auto it = nodeListeners_.find(node);
  if (it != nodeListeners_.end()) {
    // A copy, because unregister erases from this vector and may erase the whole map entry.
    std::vector<EventListener*> mine = it->second;
    for (EventListener* l : mine)
      if (l->registered_) unregister(l);
  }
  if (recursive)
    for (Node* child : node->getChildren()) removeEventListenersForTarget(child, true);
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
  Group* group = findCustomGroup(eventName);
  if (!group) return;
  // A copy again: unregister shrinks the group's list while this loop runs.
  std::vector<EventListener*> all = group->listeners;
  for (EventListener* l : all) unregister(l);
}

void EventDispatcher::removeAllEventListeners() {
  std::vector<EventListener*> all;
  for (Group* g : {oneByOne_.get(), allAtOnce_.get()}) all.insert(all.end(), g->listeners.begin(), g->listeners.end());
  for (auto& entry : custom_) all.insert(all.end(), entry.second->listeners.begin(), entry.second->listeners.end());
  for (EventListener* l : all)
    if (l->registered_) unregister(l);
}

void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive) {
  if (!node) return;
  auto it = nodeListeners_.find(node);
  if (it != nodeListeners_.end())
    for (EventListener* l : it->second) l->paused_ = true;
  if (recursive)
    for (Node* child : node->getChildren()) pauseEventListenersForTarget(child, true);
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive) {
  if (!node) return;
  auto it = nodeListeners_.find(node);
  if (it != nodeListeners_.end())
    for (EventListener* l : it->second) l->paused_ = false;
  if (recursive)
    for (Node* child : node->getChildren()) resumeEventListenersForTarget(child, true);
}

bool EventDispatcher::hasEventListener(const std::string& listenerId) const {
  if (listenerId == EventListener::TOUCH_ONE_BY_ONE_ID) return !oneByOne_->listeners.empty();
  if (listenerId == EventListener::TOUCH_ALL_AT_ONCE_ID) return !allAtOnce_->listeners.empty();
  Group* group = findCustomGroup(listenerId);
  // A group emptied by removals stays in the map, so finding it is not enough.
  return group && !group->listeners.empty();
}

size_t EventDispatcher::getListenerCount() const {
  size_t n = oneByOne_->listeners.size() + allAtOnce_->listeners.size();
  for (auto& entry : custom_) n += entry.second->listeners.size();
  return n;
}

void EventDispatcher::releasePending() {
  // Nested dispatches end here without releasing anything; an outer one may still hold these
  // pointers in its order.
  if (dispatching_) return;
  // Releasing a listener destroys its handlers and whatever they captured, which may call back
  // into the dispatcher. Swapping the batch out keeps such calls from changing the vector being
  // walked, and the loop picks up entries added meanwhile.
  while (!pendingRelease_.empty()) {
    std::vector<EventListener*> batch;
    batch.swap(pendingRelease_);
    for (EventListener* l : batch) l->release();
  }
}

// --- order ------------------------------------------------------------------------------------

std::shared_ptr<const EventDispatcher::Order> EventDispatcher::sortedListeners(Group& group) {
  uint64_t version = Node::sceneGraphVersion();
  // The scene-graph version matters only if the order contains scene-graph listeners; groups with
  // fixed priorities alone keep their cache while nodes move.
  if (group.sorted && !group.dirty && (!group.hasSceneGraph || group.graphVersion == version)) return group.sorted;

  // Splits by sign, sorts each part and joins them. Priorities 5, 0, -2, -7 come out as -7, -2,
  // the scene-graph listener, 5.
  std::vector<EventListener*> below, graph, above;
  for (EventListener* l : group.listeners) {
    if (l->fixedPriority_ < 0)
      below.push_back(l);
    else if (l->fixedPriority_ > 0)
      above.push_back(l);
    else
      graph.push_back(l);
  }
  auto byPriority = [](const EventListener* a, const EventListener* b) {
    return a->fixedPriority_ != b->fixedPriority_ ? a->fixedPriority_ < b->fixedPriority_ : a->serial_ < b->serial_;
  };
  std::sort(below.begin(), below.end(), byPriority);
  std::sort(above.begin(), above.end(), byPriority);

  if (!graph.empty()) {
    std::unordered_map<const Node*, size_t> drawIndex;
    size_t counter = 0;
    for (EventListener* l : graph) {
      const Node* root = rootOf(l->node_);
      // Each tree is walked once, however many listeners it has. The counter runs on across trees,
      // so no two nodes share an index.
      if (drawIndex.find(root) == drawIndex.end()) visitInDrawOrder(root, drawIndex, counter);
    }
    // Drawn last (on top) first; listeners of one node in registration order.
    std::vector<std::pair<size_t, EventListener*>> keyed;
    keyed.reserve(graph.size());
    for (EventListener* l : graph) keyed.emplace_back(drawIndex[l->node_], l);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second->serial_ < b.second->serial_;
    });
    for (size_t i = 0; i < keyed.size(); ++i) graph[i] = keyed[i].second;
  }

  auto order = std::make_shared<Order>();
  order->reserve(group.listeners.size());
  order->insert(order->end(), below.begin(), below.end());
  order->insert(order->end(), graph.begin(), graph.end());
  order->insert(order->end(), above.begin(), above.end());
  group.sorted = std::move(order);
  group.dirty = false;
  group.hasSceneGraph = !graph.empty();
  group.graphVersion = version;
  return group.sorted;
}

// Asked before every call and not when sorting, since a handler can change any of these conditions
// for the listeners after it.
bool EventDispatcher::canReceive(const EventListener* l) const {
  if (!l->registered_ || !l->enabled_ || l->paused_ || !l->checkAvailable()) return false;
  return l->fixedPriority_ != 0 || (l->node_ && l->node_->isRunning());
}

// --- dispatch ---------------------------------------------------------------------------------

void EventDispatcher::dispatchEvent(Event* event) {
  if (!event || !enabled_) return;
  switch (event->getType()) {
    case Event::Type::TOUCH: dispatchTouchEvent(static_cast<EventTouch*>(event)); break;
    case Event::Type::CUSTOM: dispatchCustom(static_cast<EventCustom*>(event)); break;
  }
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
  // Lives on the stack for this call only, so handlers must not keep the pointer.
  EventCustom event(eventName);
  event.setUserData(userData);
  dispatchEvent(&event);
}

void EventDispatcher::dispatchCustom(EventCustom* event) {
  Group* group = findCustomGroup(event->getEventName());
  if (!group || group->listeners.empty()) return;
  ++dispatching_;
  // Holding the shared pointer keeps this order alive if a handler changes the group and a nested
  // dispatch rebuilds the cache.
  std::shared_ptr<const Order> order = sortedListeners(*group);
  for (EventListener* l : *order) {
    if (!canReceive(l)) continue;
    event->setCurrentTarget(l->node_);
    static_cast<EventListenerCustom*>(l)->onEvent(event);
    if (event->isStopped()) break;
  }
  event->setCurrentTarget(nullptr);
  --dispatching_;
  // Must follow the decrement, as releasePending does nothing while the count is above zero.
  releasePending();
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
  // The switches are tested here as well because callers can reach this method without
  // dispatchEvent.
  if (!event || !enabled_ || !touchEnabled_ || event->getTouches().empty()) return;
  ++dispatching_;
  // A working copy: dispatchOneByOne removes swallowed touches from it, while the event keeps its
  // full list for the claim cleanup below.
  std::vector<Touch*> unswallowed = event->getTouches();
  if (!oneByOne_->listeners.empty()) dispatchOneByOne(event, unswallowed);
  if (!event->isStopped() && !unswallowed.empty() && !allAtOnce_->listeners.empty())
    dispatchAllAtOnce(event, unswallowed);
  auto code = event->getEventCode();
  if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
    // A finished touch is nobody's any more, even for listeners that were skipped this time
    // (disabled, off stage), so a later touch never inherits a stale claim.
    for (EventListener* l : oneByOne_->listeners) {
      auto& claimed = static_cast<EventListenerTouchOneByOne*>(l)->claimed_;
      for (Touch* t : event->getTouches()) claimed.erase(std::remove(claimed.begin(), claimed.end(), t->getId()), claimed.end());
    }
  }
  event->setCurrentTarget(nullptr);
  --dispatching_;
  releasePending();
}

// Takes touches in the outer loop and listeners in the inner one, so a touch is finished before
// the next starts. With touches 1 and 2 and a swallowing listener that claims only 1,
// `unswallowed` ends as {2}. One order serves all the touches.
void EventDispatcher::dispatchOneByOne(EventTouch* event, std::vector<Touch*>& unswallowed) {
  std::shared_ptr<const Order> order = sortedListeners(*oneByOne_);
  const auto code = event->getEventCode();
  for (Touch* touch : event->getTouches()) {
    const int id = touch->getId();
    bool swallowed = false;
    for (EventListener* base : *order) {
      if (!canReceive(base)) continue;
      auto* l = static_cast<EventListenerTouchOneByOne*>(base);
      event->setCurrentTarget(l->node_);
      if (code == EventTouch::EventCode::BEGAN) {
        if (!l->onTouchBegan(touch, event)) {
          if (event->isStopped()) return;
          continue;
        }
        // The handler may have removed its own listener. unregister has then cleared the claims,
        // and adding one now would carry it into a later registration.
        if (l->registered_) l->claimed_.push_back(id);
      } else {
        auto& claimed = l->claimed_;
        // Listeners that didn't claim this touch are passed over, so they can't swallow its later
        // phases either.
        if (std::find(claimed.begin(), claimed.end(), id) == claimed.end()) continue;
        switch (code) {
          case EventTouch::EventCode::MOVED:
            if (l->onTouchMoved) l->onTouchMoved(touch, event);
            break;
          case EventTouch::EventCode::ENDED:
            if (l->onTouchEnded) l->onTouchEnded(touch, event);
            break;
          case EventTouch::EventCode::CANCELLED:
            if (l->onTouchCancelled) l->onTouchCancelled(touch, event);
            break;
          case EventTouch::EventCode::BEGAN: break;
        }
      }
      // Reached only by a claimer, in every phase: a swallowed touch stays hidden when it moves
      // and ends, even if the claimer has no handler for that phase.
      if (l->swallow_) {
        swallowed = true;
        break;
      }
      if (event->isStopped()) break;
    }
    if (swallowed) unswallowed.erase(std::remove(unswallowed.begin(), unswallowed.end(), touch), unswallowed.end());
    if (event->isStopped()) return;
  }
}

void EventDispatcher::dispatchAllAtOnce(EventTouch* event, const std::vector<Touch*>& touches) {
  std::shared_ptr<const Order> order = sortedListeners(*allAtOnce_);
  for (EventListener* base : *order) {
    if (!canReceive(base)) continue;
    auto* l = static_cast<EventListenerTouchAllAtOnce*>(base);
    event->setCurrentTarget(l->node_);
    // Points at the listener's own handler instead of copying it. It stays valid if the handler
    // removes the listener, whose release waits for the dispatch to end.
    const EventListenerTouchAllAtOnce::Handler* handler = nullptr;
    switch (event->getEventCode()) {
      case EventTouch::EventCode::BEGAN: handler = &l->onTouchesBegan; break;
      case EventTouch::EventCode::MOVED: handler = &l->onTouchesMoved; break;
      case EventTouch::EventCode::ENDED: handler = &l->onTouchesEnded; break;
      case EventTouch::EventCode::CANCELLED: handler = &l->onTouchesCancelled; break;
    }
    // One handler of the four is enough to register, so the one for this phase may be empty.
    if (*handler) (*handler)(touches, event);
    if (event->isStopped()) break;
  }
}

}  // namespace engine
