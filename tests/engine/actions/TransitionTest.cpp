/*
 * Steps the shared Stage by hand through cross-fades and checks which scene runs, who has entered
 * or exited, how opacity moves and when touches arrive. A replace, push or pop is only a request
 * here: the tests follow it with a step, often of zero seconds, before looking at the result, and
 * timed steps then move the fade along. LoggedScene objects write their names into the fixture's
 * log, so one vector comparison covers both the set of enter and exit calls and their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/TransitionCrossFade.h"
#include "engine/base/Scene.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Stage.h"
#include "engine/base/WeakPtr.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/base/View.h"

using namespace engine;

namespace {
class LoggedScene : public Scene {
 public:
  static LoggedScene* create(std::vector<std::string>* log, const std::string& name) {
    auto* s = new LoggedScene;
    s->log_ = log;
    s->setName(name);
    s->init();
    s->autorelease();
    return s;
  }
  // Logs before the base call, while onExit logs after it, so the two entries enclose everything
  // the base class does between entering and leaving.
  void onEnter() override {
    log_->push_back("enter " + getName());
    Scene::onEnter();
  }
  void onExit() override {
    Scene::onExit();
    log_->push_back("exit " + getName());
  }

 private:
  // Borrowed from the fixture. Members outlive TearDown, so an exit during the final reset can
  // still write to it.
  std::vector<std::string>* log_ = nullptr;
};
}  // namespace

class TransitionTest : public ::testing::Test {
 protected:
  // The Stage is a singleton, so scenes left by one test would otherwise be present in the next.
  void SetUp() override { Stage::getInstance()->reset(); }
  void TearDown() override { Stage::getInstance()->reset(); }
  std::vector<std::string> log;
};

TEST_F(TransitionTest, CrossFadeFadesBothScenesThenSwitches) {
  Stage* stage = Stage::getInstance();
  auto* oldScene = LoggedScene::create(&log, "old");
  stage->runWithScene(oldScene);
  auto* newScene = LoggedScene::create(&log, "new");
  // Watches the scene without keeping it alive; the raw pointer could not tell later whether the
  // object is gone.
  WeakPtr<Scene> weakOld(oldScene);
  auto* fade = TransitionCrossFade::create(1.f, newScene);
  stage->replaceScene(fade);
  stage->step(0.f);  // the transition takes over
  EXPECT_EQ(stage->getRunningScene(), fade);
  EXPECT_EQ(fade->getOutScene(), oldScene);
  EXPECT_TRUE(oldScene->isRunning());
  EXPECT_TRUE(newScene->isRunning());
  EXPECT_EQ(log, (std::vector<std::string>{"enter old", "enter new"}));

  stage->step(0.5f);
  EXPECT_FLOAT_EQ(fade->getProgress(), 0.5f);
  // Halfway, 255 * 0.5 is 127.5, so the tolerance of 1 accepts rounding in either direction.
  EXPECT_NEAR(oldScene->getOpacity(), 127, 1);
  EXPECT_NEAR(newScene->getOpacity(), 128, 1);
  EXPECT_EQ(stage->getRunningScene(), fade);

  stage->step(0.5f);  // the fade ends and the switch happens in the same step
  EXPECT_EQ(stage->getRunningScene(), newScene);
  EXPECT_EQ(newScene->getOpacity(), 255);
  EXPECT_EQ(log, (std::vector<std::string>{"enter old", "enter new", "exit old"}));  // new does not enter twice
  // The log has only proved that the old scene exited. One more step passes before the test
  // expects it to be destroyed.
  stage->step(0.f);
  EXPECT_EQ(weakOld.get(), nullptr);
  EXPECT_EQ(stage->getSceneCount(), 1u);
}

TEST_F(TransitionTest, TouchesWaitWhileTheFadeRuns) {
  Stage* stage = Stage::getInstance();
  stage->runWithScene(Scene::create());
  Scene* next = Scene::create();
  int began = 0;
  auto* l = EventListenerTouchOneByOne::create();
  // The comma expression counts the call and then returns true, which claims the touch.
  l->onTouchBegan = [&](Touch*, Event*) { return ++began, true; };
  stage->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, next);
  stage->replaceScene(TransitionCrossFade::create(0.5f, next));
  stage->step(0.f);
  intptr_t id = 1;
  float x = 10, y = 10;
  stage->getView()->handleTouchesBegin(1, &id, &x, &y);
  // Lifts the finger so that the same id can begin a new touch after the fade.
  stage->getView()->handleTouchesEnd(1, &id, &x, &y);
  EXPECT_EQ(began, 0);
  stage->step(0.5f);
  stage->getView()->handleTouchesBegin(1, &id, &x, &y);
  EXPECT_EQ(began, 1);
}

TEST_F(TransitionTest, ReplacingTheFadeItselfExitsBothScenes) {
  Stage* stage = Stage::getInstance();
  stage->runWithScene(LoggedScene::create(&log, "old"));
  stage->replaceScene(TransitionCrossFade::create(1.f, LoggedScene::create(&log, "new")));
  stage->step(0.f);
  // Arrives while the fade has made no progress, so both of its scenes are still running and both
  // have to exit before the next one enters.
  stage->replaceScene(LoggedScene::create(&log, "other"));
  stage->step(0.f);
  EXPECT_EQ(log, (std::vector<std::string>{"enter old", "enter new", "exit old", "exit new", "enter other"}));
  EXPECT_EQ(TransitionCrossFade::create(1.f, nullptr), nullptr);
}

TEST_F(TransitionTest, PushedFadeKeepsTheSceneBelowWorkingForThePop) {
  Stage* stage = Stage::getInstance();
  auto* below = LoggedScene::create(&log, "below");
  stage->runWithScene(below);
  int began = 0;
  auto* l = EventListenerTouchOneByOne::create();
  l->onTouchBegan = [&](Touch*, Event*) { return ++began, true; };
  stage->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, below);
  stage->pushScene(TransitionCrossFade::create(0.5f, LoggedScene::create(&log, "top")));
  stage->step(0.f);
  stage->step(0.5f);
  EXPECT_EQ(stage->getSceneCount(), 2u);
  // The scene below has stopped running but still counts as one of the two on the stack, ready for
  // the pop.
  EXPECT_FALSE(below->isRunning());

  stage->popScene();
  stage->step(0.f);
  EXPECT_EQ(stage->getRunningScene(), below);
  EXPECT_EQ(log, (std::vector<std::string>{"enter below", "enter top", "exit below", "exit top", "enter below"}));
  intptr_t id = 1;
  float x = 10, y = 10;
  stage->getView()->handleTouchesBegin(1, &id, &x, &y);
  // The listener was added before the push and never again, so this count shows that it survived
  // the exit and second enter of its scene.
  EXPECT_EQ(began, 1);
}

TEST_F(TransitionTest, APopInTheFadesLastFrameGoesBackAndKeepsTheSceneBelow) {
  Stage* stage = Stage::getInstance();
  auto* below = LoggedScene::create(&log, "below");
  WeakPtr<Scene> belowAlive(below);
  stage->runWithScene(below);
  stage->pushScene(TransitionCrossFade::create(1.f, LoggedScene::create(&log, "top")));
  stage->step(0.f);
  stage->step(0.5f);
  // Queued work runs first in a step: the pop comes before the fade's own last update.
  stage->getScheduler()->performFunctionInMainThread([stage] { stage->popScene(); });
  // 0.5 + 0.6 passes the duration of 1, so the fade would finish in the very step that runs the
  // queued pop.
  stage->step(0.6f);
  stage->step(0.f);
  // A fatal assertion, because the checks after it are meaningless once the scene is gone.
  ASSERT_NE(belowAlive.get(), nullptr) << "the scene below survives";
  EXPECT_EQ(stage->getRunningScene(), below);
  EXPECT_EQ(stage->getSceneCount(), 1u);
}
