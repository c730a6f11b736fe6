/*
 * Keeps the scene graph: child ownership and order, transforms, and the enter, exit and clean-up
 * walks. Handlers run during a walk may change the tree, so the walks go over retained snapshots
 * of the child list instead of the list itself. Actions, schedules and listeners live in the
 * Stage's managers, filed under the node's address; running_ decides whether new actions and
 * schedules start paused, and onEnter and onExit resume and pause them. Each change to a child
 * list bumps g_graphVersion.
 */
#include "engine/base/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"

namespace engine {
namespace {
// Starts at 1, so an arrival order of 0 marks a node that was never inserted under a parent.
uint64_t g_nextArrival = 1;
uint64_t g_graphVersion = 0;
}  // namespace

Node::Node() = default;

Node* Node::create() {
  Node* node = new Node;
  if (!node->init()) {
    delete node;
    return nullptr;
  }
  node->autorelease();
  return node;
}

bool Node::init() { return true; }

Node::~Node() {
  // Children outlive the parent only if someone else holds them; they lose the parent first.
  for (Node* child : children_) {
    child->parent_ = nullptr;
    child->release();
  }
  children_.clear();
  ++g_graphVersion;
  Stage* stage = Stage::getInstance();
  stage->getActionManager()->removeAllActionsFromTarget(this);
  stage->getScheduler()->unscheduleAllForTarget(this);
  stage->getEventDispatcher()->removeEventListenersForTarget(this);
}

void Node::draw(Renderer&, const AffineTransform&, uint8_t) {}

uint64_t Node::sceneGraphVersion() { return g_graphVersion; }

// --- children ---------------------------------------------------------------------------------

bool Node::isAncestorOrSelf(const Node* candidate) const {
  // Walks up from this node looking for the would-be child, which would close a cycle. addChild
  // has already refused children with a parent, so only this node or the root of its tree can
  // match.
  for (const Node* n = this; n; n = n->parent_)
    if (n == candidate) return true;
  return false;
}

void Node::insertChild(Node* child, int localZOrder) {
  child->localZOrder_ = localZOrder;
  child->orderOfArrival_ = g_nextArrival++;
  // Arrival only grows, so the new child goes after every sibling with the same z.
  auto pos = std::upper_bound(children_.begin(), children_.end(), localZOrder,
                              [](int z, const Node* n) { return z < n->localZOrder_; });
  // With siblings at z 0, 0 and 5, a new child at z 0 goes in at index 2, just before the 5.
  children_.insert(pos, child);
  ++g_graphVersion;
}

void Node::addChild(Node* child, int localZOrder) {
  if (!child) {
    log("Node", "addChild: null child");
    return;
  }
  if (child->parent_) {
    log("Node", "addChild: the child already has a parent");
    return;
  }
  if (isAncestorOrSelf(child)) {
    log("Node", "addChild: a node cannot be its own descendant");
    return;
  }
  child->retain();
  child->parent_ = this;
  insertChild(child, localZOrder);
  // Entering comes last, so the child's onEnter already finds its parent, its siblings and its own
  // place in the list.
  if (running_) child->onEnter();
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
  // Set before the child is added, so its onEnter can already rely on the name.
  if (child) child->setName(name);
  addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
  if (child) child->setTag(tag);
  addChild(child, localZOrder);
}

void Node::detachChild(Node* child, bool cleanup) {
  // Hold the child: onExit and cleanup may run arbitrary code.
  RefPtr<Node> hold(child);
  // Exit and clean-up run while the child is still linked, so their handlers can reach the parent.
  // The list is searched only afterwards, because they may have changed it.
  if (child->running_) child->onExit();
  if (cleanup) child->cleanup();
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;  // removed meanwhile by the code above
  children_.erase(it);
  child->parent_ = nullptr;
  ++g_graphVersion;
  // Gives back the reference taken by addChild; `hold` keeps the child alive until the function
  // returns.
  child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
  // The parent check makes a repeated removal, or one asked of the wrong parent, do nothing. The
  // null check covers a name or tag that was not found.
  if (!child || child->parent_ != this) return;
  detachChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
  removeChild(getChildByName(name), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) { removeChild(getChildByTag(tag), cleanup); }

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup) {
  if (parent_) parent_->removeChild(this, cleanup);
}

void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Node::removeAllChildrenWithCleanup(bool cleanup) {
  // detachChild erases from children_, which would invalidate a loop over it. The retained copies
  // also keep parent_ readable for children that a handler has already removed or moved elsewhere.
  std::vector<RefPtr<Node>> snapshot(children_.begin(), children_.end());
  for (auto& child : snapshot)
    if (child->parent_ == this) detachChild(child.get(), cleanup);
}

Node* Node::getChildByName(const std::string& name) const {
  for (Node* child : children_)
    if (child->name_ == name) return child;
  return nullptr;
}

Node* Node::getChildByTag(int tag) const {
  for (Node* child : children_)
    if (child->tag_ == tag) return child;
  return nullptr;
}

Scene* Node::getScene() const {
  // The search starts with the node itself, so a Scene returns itself.
  for (const Node* n = this; n; n = n->parent_)
    if (auto* scene = dynamic_cast<const Scene*>(n)) return const_cast<Scene*>(scene);
  return nullptr;
}

void Node::setLocalZOrder(int z) {
  if (!parent_) {
    // Without a parent there is no list to sort. The value lasts only until addChild, whose own z
    // argument replaces it: setting 5 and then calling addChild(node) leaves 0.
    localZOrder_ = z;
    return;
  }
  if (z == localZOrder_) return;
  auto& siblings = parent_->children_;
  // No retain or release is needed: the reference held for the list carries over, as insertChild
  // takes none. The node must leave the list before its z changes, since the binary search there
  // relies on sorted siblings.
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  parent_->insertChild(this, z);
}

// --- geometry ---------------------------------------------------------------------------------

void Node::setPosition(const Vec2& position) { position_ = position; }
void Node::setAnchorPoint(const Vec2& anchor) { anchorPoint_ = anchor; }
void Node::setContentSize(const Size& size) { contentSize_ = size; }

Vec2 Node::getAnchorPointInPoints() const {
  return {anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height};
}

AffineTransform Node::getNodeToParentTransform() const {
  // Node point p maps to R(S(p - anchor)) + position, R clockwise by rotation degrees.
  Vec2 anchor = getAnchorPointInPoints();
  // Negated because positive angles turn counter-clockwise with y pointing up. At 90 degrees sn is
  // -1, so the node point (1, 0) goes to (0, -1), a clockwise turn.
  float radians = -rotation_ * 3.14159265358979f / 180.f;
  float cs = rotation_ == 0.f ? 1.f : std::cos(radians);
  float sn = rotation_ == 0.f ? 0.f : std::sin(radians);
  AffineTransform t;
  t.a = cs * scaleX_;
  t.b = sn * scaleX_;
  t.c = -sn * scaleY_;
  t.d = cs * scaleY_;
  // Chosen so that the anchor lands exactly on the position. With scale 2, no rotation, anchor
  // (50, 20) and position (200, 100), tx is 100 and ty is 60; the anchor then maps to 2 * 50 + 100
  // = 200 and 2 * 20 + 60 = 100.
  t.tx = position_.x - (t.a * anchor.x + t.c * anchor.y);
  t.ty = position_.y - (t.b * anchor.x + t.d * anchor.y);
  return t;
}

AffineTransform Node::getParentToNodeTransform() const { return getNodeToParentTransform().invert(); }

AffineTransform Node::getNodeToWorldTransform() const {
  AffineTransform t = getNodeToParentTransform();
  // Goes outward from the nearest parent; the order matters because transforms do not commute.
  for (const Node* p = parent_; p; p = p->parent_) t = t.concat(p->getNodeToParentTransform());
  return t;
}

AffineTransform Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().invert(); }

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
  return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
  return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
  // For 100 x 40 content anchored at (0.5, 0.5), the node point (60, 20) becomes (10, 0).
  return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
  return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
  return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

Rect Node::getBoundingBox() const {
  // Covers this node's own content only; children that reach beyond it do not widen the box.
  return getNodeToParentTransform().apply(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// --- lifecycle --------------------------------------------------------------------------------

void Node::onEnter() {
  // Set before the children enter, so a child added by a handler during the walk enters through
  // addChild. The loop below then skips children that are already running, and stops entering more
  // if a handler takes this node off the stage.
  running_ = true;
  resume();
  std::vector<RefPtr<Node>> snapshot(children_.begin(), children_.end());
  for (auto& child : snapshot)
    if (child->parent_ == this && running_ && !child->running_) child->onEnter();
}

void Node::onExit() {
  std::vector<RefPtr<Node>> snapshot(children_.begin(), children_.end());
  for (auto& child : snapshot)
    if (child->parent_ == this && child->running_) child->onExit();
  pause();
  // Falls only after the children have left, so their onExit still sees a running parent.
  running_ = false;
}

void Node::cleanup() {
  stopAllActions();
  unscheduleAllCallbacks();
  Stage::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this);
  // The parent link, the child list and running_ stay as they are: clean-up stops activity but
  // does not take the tree apart.
  std::vector<RefPtr<Node>> snapshot(children_.begin(), children_.end());
  for (auto& child : snapshot) child->cleanup();
}

void Node::pause() {
  Stage* stage = Stage::getInstance();
  stage->getScheduler()->pauseTarget(this);
  stage->getActionManager()->pauseTarget(this);
  stage->getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume() {
  Stage* stage = Stage::getInstance();
  stage->getScheduler()->resumeTarget(this);
  stage->getActionManager()->resumeTarget(this);
  stage->getEventDispatcher()->resumeEventListenersForTarget(this);
}

// --- actions ----------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
  if (!action) return nullptr;
  Stage::getInstance()->getActionManager()->addAction(action, this, !running_);
  return action;
}

void Node::stopAllActions() { Stage::getInstance()->getActionManager()->removeAllActionsFromTarget(this); }

void Node::stopAction(Action* action) {
  // Stops an action only through the node it was started on; one that belongs to another node is
  // left running.
  if (action && action->getOriginalTarget() == this)
    Stage::getInstance()->getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) { Stage::getInstance()->getActionManager()->removeActionByTag(tag, this); }

Action* Node::getActionByTag(int tag) const {
  return Stage::getInstance()->getActionManager()->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
  return Stage::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- schedules --------------------------------------------------------------------------------

void Node::scheduleUpdate() {
  // The callback holds a bare pointer to the node; the destructor unschedules it, so it cannot
  // fire on a dead node. The virtual call reaches a subclass's update.
  Stage::getInstance()->getScheduler()->scheduleUpdate(this, 0, !running_, [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() { Stage::getInstance()->getScheduler()->unscheduleUpdate(this); }

void Node::update(float) {}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
  if (key.empty()) {
    log("Node", "schedule: an empty key is refused");
    return;
  }
  Stage::getInstance()->getScheduler()->schedule(std::move(callback), this, interval, !running_, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
  if (key.empty()) {
    log("Node", "scheduleOnce: an empty key is refused");
    return;
  }
  Stage::getInstance()->getScheduler()->scheduleOnce(std::move(callback), this, delay, !running_, key);
}

// Key and node together identify a schedule, so different nodes can use the same key without
// disturbing each other.
void Node::unschedule(const std::string& key) { Stage::getInstance()->getScheduler()->unschedule(key, this); }

void Node::unscheduleAllCallbacks() { Stage::getInstance()->getScheduler()->unscheduleAllForTarget(this); }

bool Node::isScheduled(const std::string& key) const {
  return Stage::getInstance()->getScheduler()->isScheduled(key, const_cast<Node*>(this));
}

}  // namespace engine
