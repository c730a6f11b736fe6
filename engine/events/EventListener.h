// EventListener: the base of touch and custom listeners. A listener is registered with one
// EventDispatcher at a time, either with a fixed priority or with the scene-graph priority of a
// node. Disabled or paused listeners, and listeners whose node is not running, receive nothing.
#pragma once

#include <string>

#include "engine/base/Ref.h"

namespace engine {

class Node;

class EventListener : public Ref {
 public:
  enum class Type { TOUCH_ONE_BY_ONE, TOUCH_ALL_AT_ONCE, CUSTOM };

  Type getType() const { return type_; }
  // Touch listeners share a fixed id per kind; custom listeners use the event name.
  const std::string& getListenerId() const { return listenerId_; }

  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }
  bool isPaused() const { return paused_; }
  bool isRegistered() const { return registered_; }
  // 0 for scene-graph listeners.
  int getFixedPriority() const { return fixedPriority_; }
  // The node of a scene-graph listener, else null.
  Node* getAssociatedNode() const { return node_; }
  // False when a required handler is missing (a one-by-one listener without onTouchBegan).
  virtual bool checkAvailable() const = 0;

  static const char* const TOUCH_ONE_BY_ONE_ID;
  static const char* const TOUCH_ALL_AT_ONCE_ID;

 protected:
  EventListener(Type type, std::string listenerId) : type_(type), listenerId_(std::move(listenerId)) {}

 private:
  friend class EventDispatcher;

  Type type_;
  std::string listenerId_;
  bool enabled_ = true;
  bool paused_ = false;
  bool registered_ = false;
  int fixedPriority_ = 0;
  Node* node_ = nullptr;     // not retained: a node removes its listeners when it goes
  unsigned long serial_ = 0; // registration order, for stable sorting
};

}  // namespace engine
