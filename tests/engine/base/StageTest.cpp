/*
 * Drives the stage by hand, one step at a time, and checks what a step runs and in which order:
 * work queued for the main thread, scheduled callbacks, actions, rendering, then the autorelease
 * drain. Scene changes are requested between steps or from inside one, and the probe scenes write
 * their enter, exit and cleanup calls to a log that the test compares. The stage is a singleton,
 * so the fixture's resets give a test the default settings and a frame count of zero. Objects come
 * from autoreleasing factories, so a step can free whatever nothing else holds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/actions/CallFunc.h"
#include "engine/actions/MoveBy.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Scheduler.h"
#include "engine/base/WeakPtr.h"
#include "StageFixture.h"

using namespace engine;

namespace {
// Logs its lifecycle calls into a vector the test owns. The pointer is borrowed, so the vector
// must outlive the scene's last callback, including one triggered by a stage reset.
class ProbeScene : public Scene {
 public:
  static ProbeScene* create(std::vector<std::string>* log, const std::string& name) {
    // log_ has to be set before the scene can be entered, because the callbacks use it without a
    // null check. autorelease() hands the creating reference to the pool, so a scene nobody else
    // retains dies at the next drain.
    auto* s = new ProbeScene;
    s->log_ = log;
    s->setName(name);
    s->init();
    s->autorelease();
    return s;
  }
  void onEnter() override {
    // The base call comes first on entering but last in onExit() and cleanup(), so the entry is
    // written while the scene is still set up.
    Scene::onEnter();
    log_->push_back("enter " + getName());
  }
  void onExit() override {
    log_->push_back("exit " + getName());
    Scene::onExit();
  }
  void cleanup() override {
    log_->push_back("cleanup " + getName());
    Scene::cleanup();
  }

 private:
  std::vector<std::string>* log_ = nullptr;
};
}  // namespace

using FrameLoopTest = StageTest;

TEST_F(FrameLoopTest, StepRunsQueuedWorkThenSchedulerThenActionsThenRenderThenDrain) {
  std::vector<std::string> order;
  Scene* scene = Scene::create();
  stage()->runWithScene(scene);
  // An interval of 0 makes the callback due in the very first step.
  scene->schedule([&](float) { order.push_back("scheduler"); }, 0.f, "s");
  scene->runAction(CallFunc::create([&] { order.push_back("action"); }));
  stage()->getScheduler()->performFunctionInMainThread([&] { order.push_back("queued"); });
  stage()->setRenderHook([&](Scene* s) {
    EXPECT_EQ(s, scene);
    order.push_back("render");
  });
  // The destructor makes the pool drain visible: after autorelease() the pool holds the sole
  // reference, so the drain deletes the marker. `out` must be set before the step because the
  // destructor dereferences it.
  struct Marker : Node {
    std::vector<std::string>* out;
    ~Marker() override { out->push_back("drain"); }
  };
  auto* marker = new Marker;
  marker->out = &order;
  marker->autorelease();
  stage()->step(0.016f);
  EXPECT_EQ(order, (std::vector<std::string>{"queued", "scheduler", "action", "render", "drain"}));
  EXPECT_EQ(stage()->getTotalFrames(), 1u);
}

TEST_F(FrameLoopTest, FunctionsQueuedFromOtherThreadsRunOnTheNextStepInOrder) {
  std::vector<int> seen;
  std::atomic<bool> ranOnMain{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i)
        stage()->getScheduler()->performFunctionInMainThread([&, t, i] {
          if (!stage()->isMainThread()) ranOnMain = false;
          // The number carries thread and position: 2037 is function 37 of thread 2. With i below
          // 100 the ranges of two threads cannot overlap. t and i are captured by value because
          // the loops are over when this runs.
          seen.push_back(t * 1000 + i);
        });
    });
  for (auto& th : threads) th.join();
  // Joining first guarantees that the 400 functions are queued by now, and the empty list shows
  // that queuing alone runs nothing.
  EXPECT_TRUE(seen.empty());
  stage()->step(0.f);
  ASSERT_EQ(seen.size(), 400u);
  EXPECT_TRUE(ranOnMain);
  // Each thread's functions keep their order.
  for (int t = 0; t < 4; ++t) {
    // Starts below 0 so that thread 0's first value, 0, passes the strict comparison. How the
    // threads interleave is left open.
    int last = -1;
    for (int v : seen)
      if (v / 1000 == t) {
        EXPECT_GT(v, last);
        last = v;
      }
  }
  // Work queued by queued work waits for the following step.
  int later = 0;
  stage()->getScheduler()->performFunctionInMainThread(
      [&] { stage()->getScheduler()->performFunctionInMainThread([&] { ++later; }); });
  stage()->step(0.f);
  // The first step ran the outer function, which merely queued the inner one. A queue drained
  // until empty would already give 1 here.
  EXPECT_EQ(later, 0);
  stage()->step(0.f);
  EXPECT_EQ(later, 1);
}

TEST_F(FrameLoopTest, StoppedLoopRunsNoStepUntilStartedAgain) {
  Scene* scene = Scene::create();
  stage()->runWithScene(scene);
  int ticks = 0, queued = 0;
  scene->schedule([&](float) { ++ticks; }, 0.f, "t");
  stage()->getScheduler()->performFunctionInMainThread([&] { ++queued; });
  stage()->stopAnimation();
  EXPECT_FALSE(stage()->isAnimating());
  // While the loop is stopped a step leaves the frame count, the scheduler and the queue alone.
  // The queued function is kept, not dropped, and runs once after startAnimation().
  stage()->step(0.016f);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(queued, 0);
  EXPECT_EQ(stage()->getTotalFrames(), 0u);
  stage()->startAnimation();
  stage()->step(0.016f);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(stage()->getRunningScene(), scene);
}

TEST_F(FrameLoopTest, IntervalAndStatisticsSettings) {
  EXPECT_FLOAT_EQ(stage()->getAnimationInterval(), 1.f / 60.f);
  stage()->setAnimationInterval(0.016666668f);
  EXPECT_FLOAT_EQ(stage()->getAnimationInterval(), 0.016666668f);
  // Zero and negative intervals are ignored, so the last accepted value stays.
  stage()->setAnimationInterval(0.f);
  stage()->setAnimationInterval(-1.f);
  EXPECT_FLOAT_EQ(stage()->getAnimationInterval(), 0.016666668f);
  stage()->setDisplayStats(true);
  EXPECT_TRUE(stage()->isDisplayStats());
  stage()->reset();
  EXPECT_FALSE(stage()->isDisplayStats());
  EXPECT_FLOAT_EQ(stage()->getAnimationInterval(), 1.f / 60.f);
}

TEST_F(FrameLoopTest, ReplacePushAndPopSwitchScenesAtTheNextStep) {
  std::vector<std::string> log;
  auto* a = ProbeScene::create(&log, "a");
  auto* b = ProbeScene::create(&log, "b");
  // With nothing running yet, the scene is entered at once, without waiting for a step. The later
  // replace, push and pop calls are only requests until step().
  stage()->runWithScene(a);
  EXPECT_EQ(stage()->getRunningScene(), a);
  EXPECT_EQ(log, (std::vector<std::string>{"enter a"}));

  log.clear();
  stage()->replaceScene(b);
  EXPECT_EQ(stage()->getRunningScene(), a);  // still a until the step
  // A weak pointer adds no reference, so it can show that the step let go of both holders of the
  // old scene: the stage and the autorelease pool.
  WeakPtr<Scene> weakA(a);
  stage()->step(0.f);
  EXPECT_EQ(stage()->getRunningScene(), b);
  EXPECT_EQ(log, (std::vector<std::string>{"exit a", "cleanup a", "enter b"}));
  EXPECT_EQ(weakA.get(), nullptr);  // replaced scenes are released

  log.clear();
  auto* c = ProbeScene::create(&log, "c");  // created after the drain that would free it
  stage()->pushScene(c);
  stage()->step(0.f);
  EXPECT_EQ(stage()->getRunningScene(), c);
  // b stays on the stack beneath c, which makes the count 2 and lets popScene() bring b back with
  // a second "enter".
  EXPECT_EQ(stage()->getSceneCount(), 2u);
  EXPECT_EQ(log, (std::vector<std::string>{"exit b", "enter c"}));  // b waits, not cleaned up

  log.clear();
  stage()->popScene();
  stage()->step(0.f);
  EXPECT_EQ(stage()->getRunningScene(), b);
  EXPECT_EQ(log, (std::vector<std::string>{"exit c", "cleanup c", "enter b"}));

  log.clear();
  // Popping the last scene is allowed: it still gets its exit and cleanup, and the stage is left
  // without a running scene.
  stage()->popScene();
  stage()->step(0.f);
  EXPECT_EQ(stage()->getRunningScene(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"exit b", "cleanup b"}));
}

TEST_F(FrameLoopTest, ReplaceFromAnActionOfTheOldSceneIsSafe) {
  std::vector<std::string> log;
  auto* a = ProbeScene::create(&log, "a");
  auto* b = ProbeScene::create(&log, "b");
  stage()->runWithScene(a);
  int after = 0;
  a->runAction(CallFunc::create([&] {
    // The request is only recorded here, since the action being run belongs to `a`. The switch
    // follows later in the same step, so b is already running when step() returns.
    stage()->replaceScene(b);
    ++after;  // the old scene is still alive here
    EXPECT_TRUE(a->isRunning());
  }));
  stage()->step(0.016f);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(stage()->getRunningScene(), b);
  // TearDown() runs after this body's locals are gone, so leaving the reset to it would let
  // onExit() write to a destroyed vector.
  stage()->reset();  // b logs into `log` when it exits
}

TEST_F(FrameLoopTest, ResetDropsScenesWorkAndActions) {
  Scene* scene = Scene::create();
  stage()->runWithScene(scene);
  WeakPtr<Scene> weak(scene);
  scene->runAction(MoveBy::create(1.f, Vec2(1, 1)));
  int queued = 0;
  stage()->getScheduler()->performFunctionInMainThread([&] { ++queued; });
  // No step has drained the pool yet, so the weak pointer can become null only if the reset
  // empties the pool as well as the stage.
  stage()->reset();
  EXPECT_EQ(stage()->getRunningScene(), nullptr);
  EXPECT_EQ(weak.get(), nullptr);
  // Stepping once more tells a cleared queue from a merely delayed one.
  stage()->step(0.f);
  EXPECT_EQ(queued, 0);
  EXPECT_EQ(AutoreleasePool::getCurrent().size(), 0u);
}
