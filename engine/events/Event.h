// Event: what the EventDispatcher delivers. Events live on the dispatcher's caller's stack.
#pragma once

namespace engine {

class Node;

class Event {
 public:
  enum class Type { TOUCH, CUSTOM };

  explicit Event(Type type) : type_(type) {}
  virtual ~Event() = default;

  Type getType() const { return type_; }
  // Listeners after the current one do not see this event.
  void stopPropagation() { stopped_ = true; }
  bool isStopped() const { return stopped_; }
  // The node of the listener being called (null for fixed-priority listeners).
  Node* getCurrentTarget() const { return currentTarget_; }
  void setCurrentTarget(Node* node) { currentTarget_ = node; }

 private:
  Type type_;
  bool stopped_ = false;
  Node* currentTarget_ = nullptr;
};

}  // namespace engine
