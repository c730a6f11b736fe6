/*
 * Feeds touches into the view as a host would and checks which listeners hear them, in which order
 * and at which locations. The view turns frame pixels into design units and keeps the active
 * touches; the dispatcher then offers a touch to the one-by-one listeners before the all-at-once
 * ones. A one-by-one listener claims a touch by returning true from its began handler, and only
 * then gets the later phases; if it also swallows, listeners after it hear nothing. Handlers
 * append to a log that is compared with the expected calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/Layer.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/base/WeakPtr.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"

using namespace engine;

// A running scene, a log of handler calls and helpers that feed host touches (frame pixels)
// through the View, as a window or a phone would.
class TouchDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage()->reset();
    scene = Scene::create();
    // The scene is entered at once, so nodes added by a test are running, and can hear touches,
    // without a step.
    stage()->runWithScene(scene);
  }
  void TearDown() override { stage()->reset(); }
  static Stage* stage() { return Stage::getInstance(); }
  static EventDispatcher* dispatcher() { return stage()->getEventDispatcher(); }

  // Takes a design point, converts it to the pixels the host interface expects and sends a
  // one-finger call. Phases 0, 1 and 2 are begin, move and end; other values cancel. The view
  // converts back, so handlers see the design point again, apart from rounding.
  void host(int phase, intptr_t id, Vec2 design) {
    Vec2 f = stage()->getView()->designToFrame(design);
    View* v = stage()->getView();
    switch (phase) {
      // With a count of 1 the addresses of single variables serve as the arrays.
      case 0: v->handleTouchesBegin(1, &id, &f.x, &f.y); break;
      case 1: v->handleTouchesMove(1, &id, &f.x, &f.y); break;
      case 2: v->handleTouchesEnd(1, &id, &f.x, &f.y); break;
      default: v->handleTouchesCancel(1, &id, &f.x, &f.y); break;
    }
  }
  void begin(intptr_t id, Vec2 p = {10, 10}) { host(0, id, p); }
  void move(intptr_t id, Vec2 p) { host(1, id, p); }
  void end(intptr_t id, Vec2 p = {10, 10}) { host(2, id, p); }
  void cancel(intptr_t id, Vec2 p = {10, 10}) { host(3, id, p); }

  // A one-by-one listener that logs "<tag>:<phase>" and claims when `claim` says so.
  EventListenerTouchOneByOne* oneByOne(const std::string& tag, bool claim = true, bool swallow = false) {
    // Builds the listener without registering it, so the caller picks the priority. tag and claim
    // are copied into the handlers because the parameters are gone when these run.
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallow);
    l->onTouchBegan = [this, tag, claim](Touch*, Event*) {
      log.push_back(tag + ":began");
      return claim;
    };
    l->onTouchMoved = [this, tag](Touch*, Event*) { log.push_back(tag + ":moved"); };
    l->onTouchEnded = [this, tag](Touch*, Event*) { log.push_back(tag + ":ended"); };
    l->onTouchCancelled = [this, tag](Touch*, Event*) { log.push_back(tag + ":cancelled"); };
    return l;
  }
  EventListenerTouchAllAtOnce* allAtOnce(const std::string& tag) {
    // The number in the log is how many touches came in one call. Moves and cancels have no
    // handler here and leave no trace.
    auto* l = EventListenerTouchAllAtOnce::create();
    l->onTouchesBegan = [this, tag](const std::vector<Touch*>& t, Event*) {
      log.push_back(tag + ":began" + std::to_string(t.size()));
    };
    l->onTouchesEnded = [this, tag](const std::vector<Touch*>& t, Event*) {
      log.push_back(tag + ":ended" + std::to_string(t.size()));
    };
    return l;
  }
  Node* child(Node* parent, int z, const std::string& name) {
    Node* n = Node::create();
    n->setName(name);
    parent->addChild(n, z);
    return n;
  }
  void listenOn(Node* node, bool claim = false) {
    // The node's name is read now and becomes the log tag, so it has to be set before this call.
    // Declining by default lets the touch go on to the listeners behind.
    dispatcher()->addEventListenerWithSceneGraphPriority(oneByOne(node->getName(), claim), node);
  }

  Scene* scene = nullptr;
  std::vector<std::string> log;
};

TEST_F(TouchDispatchTest, PriorityIsFixedNegativeThenTopmostNodeFirstThenFixedPositiveThenAllAtOnce) {
  Node* a = child(scene, 0, "A");
  // A child with a negative z is drawn before its parent, so A1 lies below A and hears the touch
  // after it.
  Node* a1 = child(a, -1, "A1");
  Node* a2 = child(a, 1, "A2");
  Node* a3 = child(a, 1, "A3");  // same z as A2, arrived later: drawn above it
  Node* b = child(scene, -1, "B");
  // The 5 ranks B1 among B's children only. B sits at -1 in the scene, so B1 stays below A and C.
  Node* b1 = child(b, 5, "B1");
  Node* c = child(scene, 0, "C");
  // Registration order is deliberately unrelated to the draw order.
  for (Node* n : {a1, c, b, a, a3, b1, a2}) listenOn(n);
  dispatcher()->addEventListenerWithFixedPriority(oneByOne("f7", false), 7);
  dispatcher()->addEventListenerWithFixedPriority(oneByOne("f-1", false), -1);
  dispatcher()->addEventListenerWithFixedPriority(oneByOne("f2", false), 2);
  dispatcher()->addEventListenerWithFixedPriority(oneByOne("f-5", false), -5);
  dispatcher()->addEventListenerWithFixedPriority(allAtOnce("all-1"), -10);  // all-at-once run after every one-by-one
  dispatcher()->addEventListenerWithSceneGraphPriority(allAtOnce("allA"), a);

  // The one-by-one listeners decline, so this one touch visits all 13 registered listeners.
  begin(1);
  // Draw order: B, B1, scene, A1, A, A2, A3, C; dispatch walks it backwards.
  EXPECT_EQ(log, (std::vector<std::string>{"f-5:began", "f-1:began", "C:began", "A3:began", "A2:began", "A:began",
                                           "A1:began", "B1:began", "B:began", "f2:began", "f7:began", "all-1:began1",
                                           "allA:began1"}));

  // Reordering the graph changes the order at the next touch.
  log.clear();
  // B moves above A and C and takes B1 along with it.
  b->setLocalZOrder(10);
  c->setVisible(false);  // visibility does not matter for dispatch
  begin(2);
  // Entries 0 and 1 are the negative fixed priorities, f-5 and f-1, so 2 to 4 are the first three
  // listeners from the scene graph.
  EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.begin() + 5),
            (std::vector<std::string>{"B1:began", "B:began", "C:began"}));
}

TEST_F(TouchDispatchTest, SwallowingClaimerHidesTheTouchFromEveryLaterListener) {
  Node* bottom = child(scene, 0, "bottom");
  Node* top = child(scene, 1, "top");
  dispatcher()->addEventListenerWithSceneGraphPriority(oneByOne("bottom"), bottom);
  // The higher z puts "top" first in line. It claims and swallows, so neither "bottom" nor the
  // all-at-once listener hears even the began phase.
  dispatcher()->addEventListenerWithSceneGraphPriority(oneByOne("top", true, true), top);
  dispatcher()->addEventListenerWithFixedPriority(allAtOnce("all"), 1);
  begin(1);
  move(1, {20, 20});
  end(1);
  EXPECT_EQ(log, (std::vector<std::string>{"top:began", "top:moved", "top:ended"}));

  // Declining in began lets the touch through, swallowing or not.
  log.clear();
  // Swallowing applies only to a claimed touch. This listener declines, so its swallow flag has no
  // effect.
  auto* picky = oneByOne("picky", false, true);
  dispatcher()->addEventListenerWithFixedPriority(picky, -1);
  dispatcher()->removeEventListenersForTarget(top);
  begin(2);
  end(2);
  // The all-at-once listener gets the end without having claimed anything, whereas "picky"
  // declined and hears no more after began.
  EXPECT_EQ(log, (std::vector<std::string>{"picky:began", "bottom:began", "all:began1", "bottom:ended", "all:ended1"}));
}

TEST_F(TouchDispatchTest, OnlyTheClaimerGetsMovesAndEndsAndClaimsDoNotOutliveTheTouch) {
  Node* n = child(scene, 0, "n");
  bool claim = true;
  auto* l = EventListenerTouchOneByOne::create();
  // claim is captured by reference so that the test can change the answer between fingers: touch 1
  // is claimed, touch 2 is not.
  l->onTouchBegan = [&](Touch*, Event*) { log.push_back("began"); return claim; };
  l->onTouchMoved = [&](Touch* t, Event*) {
    log.push_back("moved");
    // The start stays at the began point although the touch has moved to (12, 12).
    EXPECT_EQ(t->getStartLocation(), Vec2(10, 10));
  };
  l->onTouchEnded = [&](Touch*, Event*) { log.push_back("ended"); };
  l->onTouchCancelled = [&](Touch*, Event*) { log.push_back("cancelled"); };
  dispatcher()->addEventListenerWithSceneGraphPriority(l, n);
  dispatcher()->addEventListenerWithFixedPriority(oneByOne("declines", false), 1);

  begin(1);
  claim = false;
  begin(2);  // a second finger, declined
  // Of these four calls two are heard: the move and the cancel of touch 1. Both listeners declined
  // touch 2, so its move and end reach nobody.
  move(1, {12, 12});
  move(2, {30, 30});
  end(2);
  cancel(1);
  EXPECT_EQ(log, (std::vector<std::string>{"began", "declines:began", "began", "declines:began", "moved", "cancelled"}));
  // A claim left behind would make a later touch with the same id look claimed before its began
  // phase.
  EXPECT_TRUE(l->getClaimedTouchIds().empty());

  // A claim made while a listener is disabled at the end is still dropped.
  log.clear();
  claim = true;
  begin(3);
  // The listener will not hear this end, yet its claim on id 3 has to go with the touch.
  l->setEnabled(false);
  end(3);
  l->setEnabled(true);
  EXPECT_TRUE(l->getClaimedTouchIds().empty());
}

TEST_F(TouchDispatchTest, ListenersOfNodesOffStageOrPausedReceiveNothing) {
  Node* onStage = child(scene, 0, "on");
  listenOn(onStage);
  // Never added to a parent, so the RefPtr is what keeps this node alive beyond the pool.
  RefPtr<Node> loose(Node::create());
  loose->setName("loose");
  listenOn(loose.get());
  Node* removed = child(scene, 0, "removed");
  listenOn(removed);
  RefPtr<Node> keep(removed);
  removed->removeFromParentAndCleanup(false);  // listener kept, node not running
  Node* paused = child(scene, 0, "paused");
  listenOn(paused);
  dispatcher()->pauseEventListenersForTarget(paused);
  RefPtr<Scene> other(Scene::create());  // a scene that is not on stage
  Node* elsewhere = child(other.get(), 0, "elsewhere");
  // This node has a parent, but its scene was never entered. Being in a tree is not enough; the
  // node has to be running.
  listenOn(elsewhere);

  begin(1);
  // Five listeners are registered at this point and one is heard.
  EXPECT_EQ(log, (std::vector<std::string>{"on:began"}));
  log.clear();
  dispatcher()->resumeEventListenersForTarget(paused);
  // Going back on stage revives the kept listener without a new registration. The node now arrives
  // last at z 0, so it is topmost and comes first.
  scene->addChild(removed);
  begin(2);
  EXPECT_EQ(log, (std::vector<std::string>{"removed:began", "paused:began", "on:began"}));
}

TEST_F(TouchDispatchTest, HandlersMayRemoveListenersAndDestroyNodesDuringDispatch) {
  Node* top = child(scene, 3, "top");
  Node* middle = child(scene, 2, "middle");
  Node* bottom = child(scene, 1, "bottom");
  // Without this drain the pool would still hold the nodes, and removeFromParent() below would not
  // destroy them.
  stage()->step(0.f);  // the scene holds the only references now
  WeakPtr<Node> weakMiddle(middle);
  auto* topListener = EventListenerTouchOneByOne::create();
  topListener->onTouchBegan = [&](Touch*, Event*) {
    log.push_back("top");
    dispatcher()->removeEventListener(topListener);  // itself
    // The dispatcher has already lined up the listeners for this touch, so it must skip this one
    // once its node is destroyed; no "middle:began" may appear in the log.
    middle->removeFromParent();                     // destroys a node whose listener is next in line
    // Added in mid-dispatch, so it misses the current touch and is first heard at begin(2).
    dispatcher()->addEventListenerWithSceneGraphPriority(oneByOne("newcomer"), top);
    return false;
  };
  dispatcher()->addEventListenerWithSceneGraphPriority(topListener, top);
  listenOn(middle);
  auto* bottomListener = EventListenerTouchOneByOne::create();
  bottomListener->onTouchBegan = [&](Touch*, Event*) {
    log.push_back("bottom");
    // Destroys the node while its own handler runs. The handler must still be able to finish, and
    // the true it returns claims the touch for a listener that is already gone.
    bottom->removeFromParent();  // its own node, with the listener running
    return true;
  };
  bottomListener->onTouchEnded = [&](Touch*, Event*) { log.push_back("bottom:ended"); };
  dispatcher()->addEventListenerWithSceneGraphPriority(bottomListener, bottom);

  begin(1);
  EXPECT_EQ(weakMiddle.get(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"top", "bottom"}));
  end(1);  // the claimer is gone: nobody gets the end
  // The three original listeners are gone, so the newcomer on "top" is the one left to answer.
  begin(2);
  EXPECT_EQ(log, (std::vector<std::string>{"top", "bottom", "newcomer:began"}));
}

TEST_F(TouchDispatchTest, TouchLocationsComeFromFramePixelsThroughTheNoBorderView) {
  View* view = stage()->getView();
  view->setFrameSize(1080, 1920);
  view->setDesignResolutionSize(414, 736, ResolutionPolicy::NO_BORDER);
  std::vector<Vec2> locations, previous, starts;
  auto* l = EventListenerTouchOneByOne::create();
  auto record = [&](Touch* t) {
    locations.push_back(t->getLocation());
    previous.push_back(t->getPreviousLocation());
    starts.push_back(t->getStartLocation());
  };
  // Returning true matters: without the claim neither the move nor the end would arrive, and one
  // location would be recorded instead of three.
  l->onTouchBegan = [&](Touch* t, Event*) { record(t); return true; };
  l->onTouchMoved = [&](Touch* t, Event*) { record(t); };
  l->onTouchEnded = [&](Touch* t, Event*) { record(t); };
  dispatcher()->addEventListenerWithFixedPriority(l, 1);

  intptr_t id = 77;
  // Centre, top-right and bottom-left in pixels. With y flipped and a scale of 1080/414 they
  // become (207, 368), (414, 736) and (0, 0).
  float x0 = 540, y0 = 960, x1 = 1080, y1 = 0, x2 = 0, y2 = 1920;
  view->handleTouchesBegin(1, &id, &x0, &y0);
  view->handleTouchesMove(1, &id, &x1, &y1);
  view->handleTouchesEnd(1, &id, &x2, &y2);
  ASSERT_EQ(locations.size(), 3u);
  // The scale is not a whole number, so the converted points are compared with a tolerance.
  auto near = [](Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f; };
  EXPECT_TRUE(near(locations[0], {207, 368}));
  EXPECT_TRUE(near(locations[1], {414, 736}));
  EXPECT_TRUE(near(locations[2], {0, 0}));
  EXPECT_TRUE(near(previous[1], starts[1]));  // at the first move the previous location is the start
  EXPECT_TRUE(near(previous[2], {414, 736}));
  // The start still holds the began point at the end, while the previous location has moved on to
  // that of the last move.
  EXPECT_TRUE(near(starts[2], {207, 368}));
  EXPECT_EQ(view->getActiveTouchCount(), 0u);
}

TEST_F(TouchDispatchTest, HostInputThatBreaksTheRulesIsHandledSoftly) {
  // The listener claims its touches, otherwise the cancels checked below would not reach it.
  listenOn(child(scene, 0, "n"), true);
  View* view = stage()->getView();
  // A negative count must be turned away before the null arrays are read.
  view->handleTouchesBegin(-1, nullptr, nullptr, nullptr);
  // The view does not know id 5, so both calls are ignored and no handler runs.
  end(5);     // never began
  move(5, {1, 1});
  EXPECT_TRUE(log.empty());
  begin(1);
  // Cancelling first keeps the phases paired: the listener gets an end to the old touch before a
  // new one starts under the same id.
  begin(1);   // the host lost the end: the old touch is cancelled first
  EXPECT_EQ(log, (std::vector<std::string>{"n:began", "n:cancelled", "n:began"}));
  log.clear();
  view->cancelAllTouches();
  EXPECT_EQ(log, (std::vector<std::string>{"n:cancelled"}));
  // The cancel above left no active touch, so the count starts from zero. The three begins beyond
  // the limit are dropped and it stops at MAX_TOUCHES.
  for (intptr_t i = 0; i < View::MAX_TOUCHES + 3; ++i) begin(100 + i);
  EXPECT_EQ(view->getActiveTouchCount(), static_cast<size_t>(View::MAX_TOUCHES));
}

TEST_F(TouchDispatchTest, NonFiniteHostCoordinatesNeverReachListeners) {
  std::vector<Vec2> seen;
  auto* l = EventListenerTouchOneByOne::create();
  // The comma expression records the location and then returns true, claiming the touch so that
  // the later phases arrive.
  l->onTouchBegan = [&](Touch* t, Event*) { return seen.push_back(t->getLocation()), true; };
  l->onTouchMoved = [&](Touch* t, Event*) { seen.push_back(t->getLocation()); };
  l->onTouchEnded = [&](Touch* t, Event*) { seen.push_back(t->getLocation()); };
  dispatcher()->addEventListenerWithFixedPriority(l, 1);
  View* view = stage()->getView();
  const float nan = std::nanf("");
  const float inf = INFINITY;
  intptr_t id = 3;
  // A begin without usable coordinates starts no touch, so id 3 is still free for the proper begin
  // that follows.
  view->handleTouchesBegin(1, &id, &nan, &nan);
  EXPECT_EQ(view->getActiveTouchCount(), 0u);
  begin(3, {10, 10});
  // A bad move is dropped without a handler call, so the recorded points are (10, 10), (20, 20)
  // and, from the end, (20, 20) again.
  view->handleTouchesMove(1, &id, &inf, &nan);
  move(3, {20, 20});
  // Unlike a move, a bad end cannot be dropped, or the finger would stay active. It is delivered
  // with the last good location.
  view->handleTouchesEnd(1, &id, &nan, &inf);  // ends where it last was
  EXPECT_EQ(view->getActiveTouchCount(), 0u);
  ASSERT_EQ(seen.size(), 3u);
  for (const Vec2& p : seen) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  EXPECT_NEAR(seen[2].x, 20.f, 1e-3);
  EXPECT_NEAR(seen[2].y, 20.f, 1e-3);
}

TEST_F(TouchDispatchTest, AnIdRepeatedInOneBeginCallStartsOneTouch) {
  listenOn(child(scene, 0, "n"), true);
  View* view = stage()->getView();
  const intptr_t ids[] = {7, 7};
  const float xs[] = {10, 20};
  const float ys[] = {10, 20};
  // Repeats within one call are not treated like two begin calls: the log shows a single began and
  // no cancel in between.
  view->handleTouchesBegin(2, ids, xs, ys);
  EXPECT_EQ(view->getActiveTouchCount(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"n:began"}));
  log.clear();
  end(7);
  EXPECT_EQ(log, (std::vector<std::string>{"n:ended"}));
  // One end is enough to free the id, so the repeat left no second touch behind.
  EXPECT_EQ(view->getActiveTouchCount(), 0u);
}

namespace {
// Overrides the layer's handlers for both touch modes, so the log shows which mode delivered a
// touch. The log is borrowed from the test and must outlive the layer's last handler call.
class TouchLayer : public Layer {
 public:
  static TouchLayer* create(std::vector<std::string>* log) {
    auto* l = new TouchLayer;
    l->log_ = log;
    l->init();
    l->autorelease();
    return l;
  }
  // Returning true claims the touch, which is needed for onTouchEnded() to be called.
  bool onTouchBegan(Touch*, Event*) override { return log_->push_back("began"), true; }
  void onTouchEnded(Touch*, Event*) override { log_->push_back("ended"); }
  void onTouchesBegan(const std::vector<Touch*>& t, Event*) override { log_->push_back("all-began" + std::to_string(t.size())); }

 private:
  std::vector<std::string>* log_ = nullptr;
};
}  // namespace

TEST_F(TouchDispatchTest, LayerHandlersFollowItsTouchModeAndSwallowSwitch) {
  auto* layer = TouchLayer::create(&log);
  // At z 1 the layer lies above "below", so in one-by-one mode it is asked first and its
  // swallowing decides whether "below" hears anything.
  scene->addChild(layer, 1);
  listenOn(child(scene, 0, "below"));
  layer->setTouchEnabled(true);
  begin(1);
  end(1);
  EXPECT_EQ(log, (std::vector<std::string>{"began", "ended"}));  // swallowed by default
  log.clear();
  // Takes effect on a layer that is already enabled, without switching touch off and on again.
  layer->setSwallowsTouches(false);
  begin(2);
  EXPECT_EQ(log, (std::vector<std::string>{"began", "below:began"}));
  log.clear();
  // As an all-at-once listener the layer now comes after "below", although it is still drawn above
  // it.
  layer->setTouchMode(Layer::TouchMode::ALL_AT_ONCE);
  begin(3);
  EXPECT_EQ(log, (std::vector<std::string>{"below:began", "all-began1"}));
  log.clear();
  layer->setTouchEnabled(false);
  begin(4);
  EXPECT_EQ(log, (std::vector<std::string>{"below:began"}));
}

TEST_F(TouchDispatchTest, TouchEnabledLayerPutBackAfterCleanupIsTouchableAgain) {
  // The RefPtr keeps the layer alive while it has no parent.
  RefPtr<TouchLayer> layer(TouchLayer::create(&log));
  scene->addChild(layer.get());
  layer->setTouchEnabled(true);
  layer->removeFromParent();  // with clean-up: the dispatcher drops the layer's listener
  scene->addChild(layer.get());
  // The enabled flag survives the clean-up although the listener does not, so coming back on stage
  // has to register a listener again. Otherwise the layer would report itself enabled and hear
  // nothing.
  EXPECT_TRUE(layer->isTouchEnabled());
  begin(1);
  end(1);
  EXPECT_EQ(log, (std::vector<std::string>{"began", "ended"}));
}
