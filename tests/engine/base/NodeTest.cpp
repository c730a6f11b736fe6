/*
 * Covers the scene tree: child order, lookup, refused adds, enter and exit order, removal with and
 * without clean-up, coordinate conversion and default appearance. Tests of pure tree structure or
 * geometry use detached nodes held by a RefPtr, while those about running state, actions and
 * schedules first run a scene on the stage. A node fresh from create() belongs to the autorelease
 * pool, so it needs a parent or a RefPtr to survive a step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "engine/actions/MoveBy.h"
#include "engine/base/Layer.h"
#include "engine/base/LayerColor.h"
#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Scheduler.h"
#include "engine/base/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/Touch.h"
#include "StageFixture.h"

using namespace engine;

namespace {
Node* named(const std::string& name) {
  Node* n = Node::create();
  n->setName(name);
  return n;
}

// Joins the names in stored order, so one-letter names turn the child order into a short string to
// compare.
std::string childNames(const Node* parent) {
  std::string out;
  for (const Node* c : parent->getChildren()) out += c->getName();
  return out;
}

// Records enter/exit calls into a shared log.
class Tracer : public Node {
 public:
  Tracer(std::string name, std::vector<std::string>* log) : log_(log) { setName(std::move(name)); }
  static Tracer* create(const std::string& name, std::vector<std::string>* log) {
    auto* t = new Tracer(name, log);
    t->autorelease();
    return t;
  }
  // Logged before the base passes the call on to the children (enter) or after (exit).
  void onEnter() override {
    log_->push_back("enter " + getName());
    Node::onEnter();
  }
  void onExit() override {
    Node::onExit();
    log_->push_back("exit " + getName());
  }

 private:
  // Borrowed from the test and written on enter and exit, so it must exist for as long as the node
  // can do either.
  std::vector<std::string>* log_;
};
}  // namespace

using NodeTest = StageTest;

TEST_F(NodeTest, ChildrenAreOrderedByZThenArrival) {
  RefPtr<Node> parent(Node::create());
  // Sorted by z, with ties in order of arrival: -1 holds b and e, 0 holds d, 1 holds a and c.
  parent->addChild(named("a"), 1);
  parent->addChild(named("b"), -1);
  parent->addChild(named("c"), 1);
  parent->addChild(named("d"), 0);
  parent->addChild(named("e"), -1);
  EXPECT_EQ(childNames(parent.get()), "bedac");
  // Reordering puts the node after its new siblings of the same z.
  parent->getChildByName("b")->setLocalZOrder(1);
  EXPECT_EQ(childNames(parent.get()), "edacb");
  // A z below all the others moves c to the front and leaves the order of the rest alone.
  parent->getChildByName("c")->setLocalZOrder(-5);
  EXPECT_EQ(childNames(parent.get()), "cedab");
}

TEST_F(NodeTest, LookupByNameAndTagFindsDirectChildren) {
  RefPtr<Node> parent(Node::create());
  Node* map = Node::create();
  // The explicit std::string selects the overload that sets a name; the int passed further down
  // sets a tag.
  parent->addChild(map, 0, std::string("word_map"));
  Node* tagged = Node::create();
  parent->addChild(tagged, 0, 42);
  Node* grandchild = named("deep");
  map->addChild(grandchild);
  EXPECT_EQ(parent->getChildByName("word_map"), map);
  EXPECT_EQ(parent->getChildByTag(42), tagged);
  // The node exists one level further down, but the lookup does not descend into grandchildren.
  EXPECT_EQ(parent->getChildByName("deep"), nullptr);
  EXPECT_EQ(parent->getChildByTag(7), nullptr);
  EXPECT_EQ(parent->getChildrenCount(), 2u);
  int value = 3;
  tagged->setUserData(&value);
  // The pointer itself is kept, so the pointed-to value has to outlive its use through the node.
  EXPECT_EQ(tagged->getUserData(), &value);
}

TEST_F(NodeTest, InvalidAddsAreRefused) {
  RefPtr<Node> a(Node::create());
  RefPtr<Node> b(Node::create());
  Node* child = Node::create();
  a->addChild(child);
  b->addChild(child);          // already has a parent
  child->addChild(a.get());    // would make a cycle
  a->addChild(a.get());        // itself
  a->addChild(nullptr);
  // A refused add leaves both sides as they were: the child stays with its first parent and the
  // counts do not change.
  EXPECT_EQ(child->getParent(), a.get());
  EXPECT_EQ(b->getChildrenCount(), 0u);
  EXPECT_EQ(child->getChildrenCount(), 0u);
  EXPECT_EQ(a->getChildrenCount(), 1u);
}

TEST_F(NodeTest, EnterAndExitReachTheWholeTreeInOrder) {
  std::vector<std::string> log;
  Scene* scene = Scene::create();
  Tracer* parent = Tracer::create("p", &log);
  parent->addChild(Tracer::create("c", &log));
  scene->addChild(parent);
  // The tree is complete but not on stage yet, so nothing has entered.
  EXPECT_TRUE(log.empty());
  stage()->runWithScene(scene);
  EXPECT_EQ(log, (std::vector<std::string>{"enter p", "enter c"}));
  EXPECT_TRUE(parent->getChildren()[0]->isRunning());
  EXPECT_EQ(parent->getChildren()[0]->getScene(), scene);
  log.clear();
  Tracer* late = Tracer::create("late", &log);
  parent->addChild(late);  // joins a running tree: enters at once
  EXPECT_EQ(log, (std::vector<std::string>{"enter late"}));
  log.clear();
  parent->removeFromParent();
  // Tracer logs its exit after the base has passed the call on, so the children come first, in
  // child order, and the parent last.
  EXPECT_EQ(log, (std::vector<std::string>{"exit c", "exit late", "exit p"}));
}

TEST_F(NodeTest, RemovalWithCleanupStopsActionsSchedulesAndListenersWithoutKeepsThem) {
  Scene* scene = Scene::create();
  stage()->runWithScene(scene);
  // Puts an action, a schedule and a listener on a child of the named node and returns that child,
  // so the checks show whether clean-up reaches below the node that is removed.
  auto build = [&](const char* name) {
    Node* n = named(name);
    Node* inner = Node::create();
    n->addChild(inner);
    scene->addChild(n);
    inner->runAction(MoveBy::create(10.f, Vec2(10, 0)));
    inner->schedule([](float) {}, 0.f, "tick");
    auto* l = EventListenerCustom::create("ping", [](EventCustom*) {});
    stage()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, inner);
    return inner;
  };
  // These references keep the inner nodes alive after removal, so their state can still be read.
  RefPtr<Node> cleaned(build("cleaned"));
  RefPtr<Node> kept(build("kept"));
  EXPECT_EQ(stage()->getEventDispatcher()->getListenerCount(), 2u);

  scene->getChildByName("cleaned")->removeFromParentAndCleanup(true);
  // Taken before the removal, because the scene's reference goes away with it and the node is
  // added again later.
  RefPtr<Node> keptParent(scene->getChildByName("kept"));
  keptParent->removeFromParentAndCleanup(false);

  EXPECT_EQ(cleaned->getNumberOfRunningActions(), 0u);
  EXPECT_FALSE(cleaned->isScheduled("tick"));
  EXPECT_EQ(kept->getNumberOfRunningActions(), 1u);
  EXPECT_TRUE(kept->isScheduled("tick"));
  EXPECT_EQ(stage()->getEventDispatcher()->getListenerCount(), 1u);

  // The kept node is paused while off stage and carries on when it is added again.
  stage()->step(1.f);
  EXPECT_FLOAT_EQ(kept->getPositionX(), 0.f);
  scene->addChild(keptParent.get());
  stage()->step(1.f);
  // The move covers 10 units in 10 s. Only the second after the return counts, so x is 1 and not
  // 2.
  EXPECT_FLOAT_EQ(kept->getPositionX(), 1.f);
}

TEST_F(NodeTest, NodeToWorldHonoursAnchorScaleAndNesting) {
  RefPtr<Node> parent(Node::create());
  parent->setContentSize(Size(100, 50));
  parent->setAnchorPoint(Vec2(0.5f, 0.5f));
  parent->setPosition(200, 100);
  parent->setScale(2.f);
  Node* child = Node::create();
  child->setContentSize(Size(10, 10));
  child->setAnchorPoint(Vec2(1, 0));
  child->setPosition(10, 20);
  child->setScaleX(0.5f);
  parent->addChild(child);

  // Parent: node (0,0) is its bottom-left = (200,100) - 2*(50,25).
  EXPECT_EQ(parent->convertToWorldSpace(Vec2(0, 0)), Vec2(100, 50));
  // The AR form measures from the anchor, so (0, 0) lands on the node's position.
  EXPECT_EQ(parent->convertToWorldSpaceAR(Vec2(0, 0)), Vec2(200, 100));
  // Child node point (10,0) is its anchor, at (10,20) in the parent.
  EXPECT_EQ(child->convertToWorldSpace(Vec2(10, 0)), Vec2(120, 90));
  Vec2 back = child->convertToNodeSpace(Vec2(120, 90));
  EXPECT_NEAR(back.x, 10.f, 1e-4);
  EXPECT_NEAR(back.y, 0.f, 1e-4);
  // The same world point is node point (10, 0), and taking off the anchor at x = 10 leaves 0.
  Vec2 ar = child->convertToNodeSpaceAR(Vec2(120, 90));
  EXPECT_NEAR(ar.x, 0.f, 1e-4);
  // A collapsed node converts to finite numbers instead of infinities.
  child->setScale(0.f);
  Vec2 collapsed = child->convertToNodeSpace(Vec2(5, 5));
  EXPECT_TRUE(std::isfinite(collapsed.x) && std::isfinite(collapsed.y));
}

TEST_F(NodeTest, BoundingBoxIsInTheParentsSpace) {
  RefPtr<Node> n(Node::create());
  n->setContentSize(Size(100, 50));
  n->setAnchorPoint(Vec2(0.5f, 0.5f));
  n->setPosition(10, 20);
  n->setScale(2.f, 0.5f);
  // The size becomes 100 * 2 by 50 * 0.5. Half of it is taken off the position: 10 - 100 = -90 and
  // 20 - 12.5 = 7.5.
  EXPECT_EQ(n->getBoundingBox(), Rect(-90, 7.5f, 200, 25));
  // A quarter turn swaps width and height. The anchor is the centre, so the middle of the box
  // stays at x = 10.
  n->setRotation(90.f);
  Rect r = n->getBoundingBox();
  EXPECT_NEAR(r.size.width, 25.f, 1e-3);
  EXPECT_NEAR(r.size.height, 200.f, 1e-3);
  EXPECT_NEAR(r.getMidX(), 10.f, 1e-3);
}

TEST_F(NodeTest, TouchConvertsIntoNodeSpace) {
  RefPtr<Node> n(Node::create());
  n->setPosition(100, 100);
  RefPtr<Touch> t(Touch::create(0, Vec2(110, 130)));
  // The node is neither scaled nor rotated, so the result is the touch minus the position: (110 -
  // 100, 130 - 100).
  EXPECT_EQ(n->convertTouchToNodeSpace(t.get()), Vec2(10, 30));
}

TEST_F(NodeTest, AppearanceDefaultsAndLayerColor) {
  RefPtr<Node> n(Node::create());
  EXPECT_TRUE(n->isVisible());
  EXPECT_EQ(n->getOpacity(), 255);
  EXPECT_EQ(n->getColor(), Color3B(255, 255, 255));
  EXPECT_EQ(n->getTag(), Node::INVALID_TAG);
  EXPECT_STREQ(n->typeName(), "Node");
  // Set before the layer is created, because a layer made without a size takes the visible size.
  stage()->getView()->setFrameSize(1080, 2340);
  RefPtr<LayerColor> shade(LayerColor::create(Color4B(0, 0, 0, 128)));
  EXPECT_EQ(shade->getColor4B(), Color4B(0, 0, 0, 128));
  // The alpha of the colour doubles as the layer's opacity.
  EXPECT_EQ(shade->getOpacity(), 128);
  EXPECT_EQ(shade->getContentSize(), stage()->getVisibleSize());
  RefPtr<LayerColor> sized(LayerColor::create(Color4B(1, 2, 3, 4), 30, 40));
  EXPECT_EQ(sized->getContentSize(), Size(30, 40));
  EXPECT_STREQ(sized->typeName(), "LayerColor");
}
