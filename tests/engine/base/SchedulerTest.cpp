/*
 * Checks when scheduled callbacks fire, using fixed step lengths in place of real time. Some tests
 * schedule through a node, whose callbacks wait while it is off stage; others call the scheduler
 * directly with a target of their own. They cover intervals, repeat limits, replacement by key,
 * pausing, and changes made from inside a running callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Scheduler.h"
#include "StageFixture.h"

using namespace engine;

namespace {
class Counter : public Node {
 public:
  static Counter* create() {
    auto* c = new Counter;
    c->autorelease();
    return c;
  }
  void update(float dt) override {
    ++updates;
    total += dt;
  }
  int updates = 0;
  float total = 0.f;
};
}  // namespace

using SchedulerTest = StageTest;

TEST_F(SchedulerTest, IntervalOnceAndUpdateFireAtTheRightSteps) {
  Scene* scene = Scene::create();
  stage()->runWithScene(scene);
  Counter* node = Counter::create();
  scene->addChild(node);
  node->scheduleUpdate();
  std::vector<float> every, once;
  node->schedule([&](float dt) { every.push_back(dt); }, 0.5f, "every");
  node->scheduleOnce([&](float dt) { once.push_back(dt); }, 0.75f, "once");
  // Six steps make 1.5 s: "every" fires at 0.5, 1.0 and 1.5 and "once" at 0.75. Each receives the
  // time gathered since its last call, not the step length.
  for (int i = 0; i < 6; ++i) stage()->step(0.25f);
  EXPECT_EQ(node->updates, 6);
  EXPECT_FLOAT_EQ(node->total, 1.5f);
  EXPECT_EQ(every, (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(once, (std::vector<float>{0.75f}));
  EXPECT_FALSE(node->isScheduled("once"));
  // A long frame gives one call, not a burst.
  stage()->step(2.f);
  EXPECT_EQ(every.size(), 4u);
}

TEST_F(SchedulerTest, RepeatCountLimitsCallsAndRescheduleReplaces) {
  Scheduler* s = stage()->getScheduler();
  // Only the address matters here: it identifies the target, and the value is not read.
  int target;
  int calls = 0;
  // A repeat count of 2 means two calls after the first, so three in all.
  s->schedule([&](float) { ++calls; }, &target, 0.f, 2, 0.f, false, "three");
  for (int i = 0; i < 5; ++i) stage()->step(0.1f);
  EXPECT_EQ(calls, 3);
  int a = 0, b = 0;
  s->schedule([&](float) { ++a; }, &target, 0.f, false, "k");
  // Same target and key, so this callback takes the place of the first one.
  s->schedule([&](float) { ++b; }, &target, 0.f, false, "k");
  stage()->step(0.1f);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST_F(SchedulerTest, PausedTargetsWaitAndCallbacksMayUnscheduleThemselvesAndOthers) {
  Scheduler* s = stage()->getScheduler();
  int t1, t2;
  int c1 = 0, c2 = 0, c3 = 0;
  s->schedule([&](float) { ++c1; s->unschedule("x", &t1); s->unschedule("y", &t2); }, &t1, 0.f, false, "x");
  s->schedule([&](float) { ++c2; }, &t2, 0.f, false, "y");
  s->schedule([&](float) { ++c3; s->schedule([&](float) { ++c3; }, &t2, 0.f, false, "late"); }, &t2, 0.f, 0, 0.f, false, "z");
  // Holds back both callbacks of t2 in the first step, while x runs and unschedules itself and y.
  s->pauseTarget(&t2);
  stage()->step(0.1f);
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(c2, 0);
  EXPECT_EQ(c3, 0);
  s->resumeTarget(&t2);
  stage()->step(0.1f);
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(c2, 0);  // unscheduled by x
  EXPECT_EQ(c3, 1);  // "late" was added during the step: it runs from the next one
  stage()->step(0.1f);
  EXPECT_EQ(c3, 2);
}

TEST_F(SchedulerTest, NodeSchedulesStartPausedOffStageAndDieWithTheNode) {
  int calls = 0;
  {
    RefPtr<Counter> loose(Counter::create());
    loose->scheduleUpdate();
    loose->schedule([&](float) { ++calls; }, 0.f, "tick");
    // Also drains the pool's reference, so the RefPtr holds the last one and the closing brace
    // destroys the node.
    stage()->step(0.1f);
    EXPECT_EQ(loose->updates, 0);
    EXPECT_EQ(calls, 0);
  }
  // The node is gone; its callbacks must not run (ASan would flag a use after free).
  stage()->step(0.1f);
  EXPECT_EQ(calls, 0);
}
