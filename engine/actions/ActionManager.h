// ActionManager: runs the actions of all nodes, once per frame step, in order of each node's
// first action and then of the actions on that node. It retains running actions (not their
// nodes; a node drops its actions when destroyed). Actions may start, stop or remove anything
// while they run, including their own node (RemoveSelf): the manager holds the node and the
// action for the duration of the step.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

class Action;
class Node;

class ActionManager {
 public:
  ActionManager();
  ~ActionManager();
  ActionManager(const ActionManager&) = delete;
  ActionManager& operator=(const ActionManager&) = delete;

  // Starts `action` on `target` (retained until finished or removed). An action already
  // running is refused with a log line.
  void addAction(Action* action, Node* target, bool paused);
  void removeAction(Action* action);
  void removeActionByTag(int tag, Node* target);
  void removeAllActionsFromTarget(Node* target);
  void removeAllActions();
  Action* getActionByTag(int tag, const Node* target) const;
  size_t getNumberOfRunningActionsInTarget(const Node* target) const;
  size_t getNumberOfRunningActions() const;

  void pauseTarget(Node* target);
  void resumeTarget(Node* target);
  bool isTargetPaused(const Node* target) const;

  void update(float dt);

 private:
  struct Element;
  Element* find(const Node* target) const;
  void removeAt(Element& element, size_t index);
  void compact();

  std::vector<std::unique_ptr<Element>> elements_;
  int updating_ = 0;
};

}  // namespace engine
