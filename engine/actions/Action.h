// Action: something that changes a node over time, stepped once per frame by the ActionManager.
// Lifecycle: startWithTarget(node) → step(dt) each frame → isDone() → stop(). Actions are Ref
// objects; create() functions return autoreleased actions and the manager retains running ones.
// An action runs on one node at a time and is not reused after it finishes unless restarted.
#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
 public:
  static constexpr int INVALID_TAG = -1;

  // Binds the action to `target` and resets its progress.
  virtual void startWithTarget(Node* target);
  // Unbinds the action; afterwards getTarget() is null. Composite actions stop their parts.
  virtual void stop();
  virtual bool isDone() const;
  // Advances by dt seconds.
  virtual void step(float dt);
  // Applies progress t in [0, 1] (timed actions) or performs the action (instant ones).
  virtual void update(float t);

  Node* getTarget() const { return target_; }
  Node* getOriginalTarget() const { return originalTarget_; }
  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }

 protected:
  Action() = default;

  Node* target_ = nullptr;          // not retained: the manager drops actions of a dying node
  Node* originalTarget_ = nullptr;  // the node the action was last started on
  int tag_ = INVALID_TAG;
};

}  // namespace engine
