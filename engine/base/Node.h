// Node: the element of the scene graph. A node owns (retains) its children, which are kept
// sorted by local z-order and, within one z-order, by order of arrival. Position, anchor point,
// content size, scale and rotation make up the node-to-parent transform; the renderer walks the
// tree in draw order (children with z < 0, the node itself, the other children) and calls
// draw() on each visible node.
//
// Ownership: create() returns an autoreleased node; addChild retains, removal releases.
// Lifetime: a node's actions, schedules and event listeners never outlive it (its destructor
// drops them); cleanup() drops them earlier, when a node is removed for good.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Action;
class Renderer;
class Scene;
class Touch;

class Node : public Ref {
 public:
  static constexpr int INVALID_TAG = -1;

  // An autoreleased node, or null when init() fails.
  static Node* create();
  virtual bool init();
  ~Node() override;

  // Type name for scene dumps ("Node", "Sprite", ...).
  virtual const char* typeName() const { return "Node"; }
  // Draws this node only (not its children) with the given node-to-world transform and the
  // node's opacity already multiplied by its ancestors'. The base node draws nothing.
  virtual void draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity);

  // --- children -------------------------------------------------------------------------------
  // A null child, a child that already has a parent, or a child that is this node or one of its
  // ancestors is refused with a log line. A child added to a running node enters at once.
  void addChild(Node* child, int localZOrder = 0);
  void addChild(Node* child, int localZOrder, const std::string& name);
  void addChild(Node* child, int localZOrder, int tag);
  // cleanup = true also stops the child's actions, schedules and listeners (and its
  // descendants'); false keeps them for a node that is re-added elsewhere.
  void removeChild(Node* child, bool cleanup = true);
  void removeChildByName(const std::string& name, bool cleanup = true);
  void removeChildByTag(int tag, bool cleanup = true);
  void removeFromParent();  // with cleanup
  void removeFromParentAndCleanup(bool cleanup);
  void removeAllChildren();  // with cleanup
  void removeAllChildrenWithCleanup(bool cleanup);
  // First direct child with that name / tag, or null.
  Node* getChildByName(const std::string& name) const;
  Node* getChildByTag(int tag) const;
  // Sorted by local z-order, then order of arrival.
  const std::vector<Node*>& getChildren() const { return children_; }
  size_t getChildrenCount() const { return children_.size(); }
  Node* getParent() const { return parent_; }
  // The nearest Scene among this node and its ancestors, or null.
  Scene* getScene() const;

  // Changing the z-order of a child moves it behind the siblings of the same z-order.
  void setLocalZOrder(int z);
  int getLocalZOrder() const { return localZOrder_; }
  // Global arrival counter value given when the node was last added or reordered.
  uint64_t getOrderOfArrival() const { return orderOfArrival_; }

  // --- identity -------------------------------------------------------------------------------
  void setName(const std::string& name) { name_ = name; }
  const std::string& getName() const { return name_; }
  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }
  // Not owned; the node never frees it.
  void setUserData(void* data) { userData_ = data; }
  void* getUserData() const { return userData_; }

  // --- geometry (design units; position is where the anchor point sits in the parent) ---------
  virtual void setPosition(const Vec2& position);
  void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
  const Vec2& getPosition() const { return position_; }
  void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
  void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
  float getPositionX() const { return position_.x; }
  float getPositionY() const { return position_.y; }
  // Fractions of the content size; (0, 0) for a plain node, (0.5, 0.5) for sprites.
  virtual void setAnchorPoint(const Vec2& anchor);
  const Vec2& getAnchorPoint() const { return anchorPoint_; }
  // Anchor point in the node's own units (anchor × content size).
  Vec2 getAnchorPointInPoints() const;
  virtual void setContentSize(const Size& size);
  const Size& getContentSize() const { return contentSize_; }
  void setScale(float scale) { scaleX_ = scaleY_ = scale; }
  void setScale(float sx, float sy) { scaleX_ = sx; scaleY_ = sy; }
  void setScaleX(float sx) { scaleX_ = sx; }
  void setScaleY(float sy) { scaleY_ = sy; }
  // getScale() is the x scale; with different x and y scales ask for each.
  float getScale() const { return scaleX_; }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  // Degrees, clockwise on screen.
  void setRotation(float degrees) { rotation_ = degrees; }
  float getRotation() const { return rotation_; }

  // --- appearance -----------------------------------------------------------------------------
  virtual void setVisible(bool visible) { visible_ = visible; }
  bool isVisible() const { return visible_; }
  virtual void setOpacity(uint8_t opacity) { opacity_ = opacity; }
  uint8_t getOpacity() const { return opacity_; }
  virtual void setColor(const Color3B& color) { color_ = color; }
  const Color3B& getColor() const { return color_; }
  // On (the default): the node's opacity also fades its children. Off: it fades the node alone,
  // so a translucent veil (a LayerColor) can carry opaque content.
  void setCascadeOpacityEnabled(bool enabled) { cascadeOpacity_ = enabled; }
  bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }

  // --- lifecycle ------------------------------------------------------------------------------
  // True between onEnter and onExit: the node is part of the stage's running scene graph.
  bool isRunning() const { return running_; }
  // Called when the node joins a running scene graph, parents before children. Overrides must
  // call the base. Resumes the node's actions, schedules and listeners.
  virtual void onEnter();
  // Called when the node leaves it, children before parents. Pauses actions, schedules and
  // listeners. Overrides must call the base.
  virtual void onExit();
  // Stops this node's and its descendants' actions, schedules and event listeners for good.
  virtual void cleanup();
  // Pause/resume this node's own actions, schedules and listeners (not its children's).
  void pause();
  void resume();

  // --- transforms -----------------------------------------------------------------------------
  AffineTransform getNodeToParentTransform() const;
  AffineTransform getParentToNodeTransform() const;
  // Up to the root of the tree this node is in (a scene: design units).
  AffineTransform getNodeToWorldTransform() const;
  AffineTransform getWorldToNodeTransform() const;
  Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
  Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
  // The same, with node coordinates measured from the anchor point.
  Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
  Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
  // The touch's location in this node's space (origin bottom-left of the content).
  Vec2 convertTouchToNodeSpace(const Touch* touch) const;
  // The content rectangle transformed into the parent's space (axis-aligned bounds).
  Rect getBoundingBox() const;

  // --- actions (stepped by the Stage's ActionManager) -----------------------------------------
  // Starts `action` on this node; the manager retains it until it finishes or is stopped.
  // Returns the action. On a node that is not running the action waits until onEnter.
  Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag) const;
  size_t getNumberOfRunningActions() const;

  // --- schedules (run by the Stage's Scheduler) -----------------------------------------------
  // Calls update(dt) every frame (before keyed schedules and actions).
  void scheduleUpdate();
  void unscheduleUpdate();
  virtual void update(float dt);
  // Calls `callback(elapsedSinceLastCall)` every `interval` seconds (0 = every frame) under
  // `key`; scheduling the same key again replaces the interval and callback.
  void schedule(std::function<void(float)> callback, float interval, const std::string& key);
  // Calls `callback` once after `delay` seconds.
  void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
  void unschedule(const std::string& key);
  void unscheduleAllCallbacks();  // keyed schedules and the update callback
  bool isScheduled(const std::string& key) const;

  // Bumped on every change of any node's children or z-order; the event dispatcher uses it to
  // know when its cached scene-graph order is stale.
  static uint64_t sceneGraphVersion();

 protected:
  Node();

 private:
  void insertChild(Node* child, int localZOrder);
  void detachChild(Node* child, bool cleanup);
  bool isAncestorOrSelf(const Node* candidate) const;

  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  int localZOrder_ = 0;
  uint64_t orderOfArrival_ = 0;
  std::string name_;
  int tag_ = INVALID_TAG;
  void* userData_ = nullptr;
  Vec2 position_;
  Vec2 anchorPoint_;
  Size contentSize_;
  float scaleX_ = 1.f;
  float scaleY_ = 1.f;
  float rotation_ = 0.f;
  bool visible_ = true;
  uint8_t opacity_ = 255;
  bool cascadeOpacity_ = true;
  Color3B color_{255, 255, 255};
  bool running_ = false;
};

}  // namespace engine
