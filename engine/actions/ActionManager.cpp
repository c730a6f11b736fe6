/*
 * Groups running actions into one Element per node and steps them from update(). While a pass is
 * under way, removal only nulls an action's slot or an element's target, so indexes and Element
 * pointers stay valid when a step changes the lists. updating_ counts nested passes, and compact()
 * erases the leftovers once it is back at zero.
 */
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"

namespace engine {

// Held through unique_ptr, so its address stays the same when an action adds an element for
// another node during a pass.
struct ActionManager::Element {
  // Not retained. Null marks an element that update() skips and compact() erases.
  Node* target = nullptr;
  std::vector<Action*> actions;  // retained; null slots are removed actions awaiting compact()
  bool paused = false;
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::Element* ActionManager::find(const Node* target) const {
  for (auto& e : elements_)
    if (e->target == target) return e.get();
  return nullptr;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
  if (!action || !target) return;
  // An action has a single target_, so every node's list is searched, not just the list of this
  // target.
  for (auto& e : elements_)
    if (std::find(e->actions.begin(), e->actions.end(), action) != e->actions.end()) {
      log("Actions", "addAction: the action is already running");
      return;
    }
  Element* element = find(target);
  if (!element) {
    elements_.push_back(std::make_unique<Element>());
    element = elements_.back().get();
    element->target = target;
    // Applies to a new element only; a node that already has actions keeps its current paused
    // state.
    element->paused = paused;
  }
  action->retain();
  element->actions.push_back(action);
  // Comes last, so the action is already retained and listed if starting it calls back into the
  // manager.
  action->startWithTarget(target);
}

// Clears the slot before stop(), so a nested removal of the same action finds nothing to release
// twice. Outside a pass, compact() may destroy the element itself, so callers must not touch it
// afterwards.
void ActionManager::removeAt(Element& element, size_t index) {
  Action* action = element.actions[index];
  if (!action) return;
  element.actions[index] = nullptr;
  action->stop();
  action->release();
  if (!updating_) compact();
}

void ActionManager::removeAction(Action* action) {
  if (!action) return;
  for (auto& e : elements_)
    for (size_t i = 0; i < e->actions.size(); ++i)
      if (e->actions[i] == action) {
        removeAt(*e, i);
        return;
      }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
  Element* e = find(target);
  if (!e) return;
  for (size_t i = 0; i < e->actions.size(); ++i)
    if (e->actions[i] && e->actions[i]->getTag() == tag) {
      removeAt(*e, i);
      return;
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
  Element* e = find(target);
  if (!e) return;
  ++updating_;  // stop() may run code that touches this list
  for (size_t i = 0; i < e->actions.size(); ++i) removeAt(*e, i);
  e->target = nullptr;  // the node may be going away; the element is erased by compact()
  --updating_;
  if (!updating_) compact();
}

void ActionManager::removeAllActions() {
  ++updating_;
  for (size_t k = 0; k < elements_.size(); ++k) {
    Element& e = *elements_[k];
    for (size_t i = 0; i < e.actions.size(); ++i) removeAt(e, i);
    e.target = nullptr;
  }
  --updating_;
  if (!updating_) compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  Element* e = find(target);
  if (!e) return nullptr;
  for (Action* a : e->actions)
    if (a && a->getTag() == tag) return a;
  return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
  Element* e = find(target);
  if (!e) return 0;
  return static_cast<size_t>(std::count_if(e->actions.begin(), e->actions.end(), [](Action* a) { return a != nullptr; }));
}

size_t ActionManager::getNumberOfRunningActions() const {
  size_t n = 0;
  for (auto& e : elements_)
    n += static_cast<size_t>(std::count_if(e->actions.begin(), e->actions.end(), [](Action* a) { return a != nullptr; }));
  return n;
}

// The flag lives in the element, so pausing a node that has no actions does nothing.
void ActionManager::pauseTarget(Node* target) {
  if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
  if (Element* e = find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
  Element* e = find(target);
  return e && e->paused;
}

void ActionManager::update(float dt) {
  ++updating_;
  // Elements added during this pass wait for the next update. The inner loop rereads its size
  // instead, so an action added to the node being stepped runs in the same pass.
  const size_t count = elements_.size();
  for (size_t k = 0; k < count; ++k) {
    Element* e = elements_[k].get();
    if (!e->target || e->paused) continue;
    // Keep the node alive while its actions run, even if one of them removes it.
    RefPtr<Node> hold(e->target);
    for (size_t i = 0; i < e->actions.size() && e->target; ++i) {
      Action* action = e->actions[i];
      if (!action || e->paused) continue;
      // Keeps the action valid for the isDone() call below, even if its own step removes it from
      // the manager.
      RefPtr<Action> running(action);
      action->step(dt);
      // The slot is compared again because the step may have removed the action, which is then
      // already stopped and released.
      if (e->actions.size() > i && e->actions[i] == action && action->isDone()) removeAt(*e, i);
    }
    // Releasing `hold` may destroy the node; its destructor only marks this element.
  }
  --updating_;
  if (!updating_) compact();
}

// Must run only while updating_ is zero, since erasing shifts the indexes the loops rely on. The
// order of the remaining actions is kept.
void ActionManager::compact() {
  for (auto& e : elements_)
    e->actions.erase(std::remove(e->actions.begin(), e->actions.end(), nullptr), e->actions.end());
  elements_.erase(std::remove_if(elements_.begin(), elements_.end(),
                                 [](const std::unique_ptr<Element>& e) { return !e->target || e->actions.empty(); }),
                  elements_.end());
}

}  // namespace engine
