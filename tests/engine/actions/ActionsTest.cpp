/*
 * Checks the action system by stepping the stage by hand with fixed time deltas, so positions,
 * scales and callback counts can be compared with worked-out numbers. The fixture resets the
 * shared stage, runs a fresh scene and puts one node in it, so that node is already on stage and
 * its actions advance with the steps. The tests hand actions to nodes, step, and look at the state
 * in between as well as at the end. They also cover time left over between the parts of a sequence
 * and nodes that go away while their own action runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/ActionManager.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/EaseBounceIn.h"
#include "engine/actions/JumpTo.h"
#include "engine/actions/MoveBy.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/RemoveSelf.h"
#include "engine/actions/RepeatForever.h"
#include "engine/actions/ScaleTo.h"
#include "engine/actions/Sequence.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/WeakPtr.h"

using namespace engine;

// The stage is a singleton shared by the tests, so it is reset before and after each one. The
// scene and node are plain pointers that hold no reference: they are valid only while the stage
// keeps the scene and the scene keeps the node.
class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage()->reset();
    scene = Scene::create();
    stage()->runWithScene(scene);
    node = Node::create();
    scene->addChild(node);
  }
  void TearDown() override { stage()->reset(); }
  static Stage* stage() { return Stage::getInstance(); }
  void steps(int n, float dt) {
    for (int i = 0; i < n; ++i) stage()->step(dt);
  }

  Scene* scene = nullptr;
  Node* node = nullptr;
};

TEST_F(ActionsTest, IntervalActionsReachTheirEndStateByHandSteppedFrames) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain pointer. The action is created when its
    // case runs, not while the table is built.
    FiniteTimeAction* (*make)();
    // Expected position after 0.5 s from a start of (20, 20). For MoveTo that is 20 + 80 / 2 = 60
    // and 20 + 30 / 2 = 35.
    Vec2 half;
    Vec2 end;
    float endScale;
  };
  const Case cases[] = {
      {"MoveTo", [] { return (FiniteTimeAction*)MoveTo::create(1.f, Vec2(100, 50)); }, {60, 35}, {100, 50}, 1.f},
      {"MoveBy", [] { return (FiniteTimeAction*)MoveBy::create(1.f, Vec2(-20, 10)); }, {10, 25}, {0, 30}, 1.f},
      // Two hops of height 40: at half time the first hop has landed.
      {"JumpTo", [] { return (FiniteTimeAction*)JumpTo::create(1.f, Vec2(120, 20), 40.f, 2); }, {70, 20}, {120, 20}, 1.f},
      {"ScaleTo", [] { return (FiniteTimeAction*)ScaleTo::create(1.f, 3.f); }, {20, 20}, {20, 20}, 3.f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one node, so its start state is restored each time; the relative MoveBy
    // would otherwise begin where MoveTo ended.
    node->setPosition(20, 20);
    node->setScale(1.f);
    node->runAction(c.make());
    stage()->step(0.5f);
    EXPECT_NEAR(node->getPositionX(), c.half.x, 1e-3);
    EXPECT_NEAR(node->getPositionY(), c.half.y, 1e-3);
    stage()->step(0.5f);
    EXPECT_EQ(node->getPosition(), c.end);
    EXPECT_FLOAT_EQ(node->getScale(), c.endScale);
    // The action has to leave the node in the same step that reaches its end, not one step later.
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
  }
}

TEST_F(ActionsTest, JumpRisesHalfwayThroughEachHop) {
  // Two hops in 1 s take 0.5 s each, so 0.25 s is the middle of the first one, and x has covered a
  // quarter of 100.
  node->runAction(JumpTo::create(1.f, Vec2(100, 0), 40.f, 2));
  stage()->step(0.25f);  // top of the first hop
  EXPECT_NEAR(node->getPositionX(), 25.f, 1e-3);
  EXPECT_NEAR(node->getPositionY(), 40.f, 1e-3);
}

TEST_F(ActionsTest, SequenceRunsPartsInOrderAndCarriesLeftOverTime) {
  std::vector<std::string> log;
  // Timeline: move 0 to 1 s, first call at 1, delay to 1.5, second move to 2.5, last call at 2.5.
  // The first call logs x, so "a@10" shows that the move had reached its end before the call ran.
  node->runAction(Sequence::create(MoveTo::create(1.f, Vec2(10, 0)),
                                   CallFunc::create([&] { log.push_back("a@" + std::to_string((int)node->getPositionX())); }),
                                   DelayTime::create(0.5f), MoveBy::create(1.f, Vec2(0, 10)),
                                   CallFunc::create([&] { log.push_back("b"); }), nullptr));
  stage()->step(0.75f);
  EXPECT_NEAR(node->getPositionX(), 7.5f, 1e-4);
  EXPECT_TRUE(log.empty());
  stage()->step(0.5f);  // crosses the end of the move: the call runs in the same step
  EXPECT_EQ(log, (std::vector<std::string>{"a@10"}));
  stage()->step(0.5f);  // 1.75 s: the delay ended at 1.5, the second move is a quarter done
  EXPECT_NEAR(node->getPositionY(), 2.5f, 1e-4);
  stage()->step(10.f);  // one long frame finishes everything
  EXPECT_EQ(log, (std::vector<std::string>{"a@10", "b"}));
  EXPECT_EQ(node->getPosition(), Vec2(10, 10));
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, SequenceFromAVectorSkipsNullsAndAnEmptyOneFinishesAtOnce) {
  int calls = 0;
  // In the list form a null is skipped and does not end the sequence, so the call behind the
  // leading null still runs.
  node->runAction(Sequence::create({nullptr, CallFunc::create([&] { ++calls; }), nullptr}));
  node->runAction(Sequence::create(std::vector<FiniteTimeAction*>{}));
  // Neither sequence has a duration, so a step of zero length must be enough to finish both.
  stage()->step(0.f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, RepeatForeverRestartsWithLeftOverTime) {
  int rounds = 0;
  node->runAction(RepeatForever::create(Sequence::create(MoveBy::create(1.f, Vec2(10, 0)),
                                                         CallFunc::create([&] { ++rounds; }), nullptr)));
  // The call sits at the very end of the round, so a step of exactly one round must already count
  // it.
  stage()->step(1.f);
  EXPECT_EQ(rounds, 1);
  EXPECT_NEAR(node->getPositionX(), 10.f, 1e-4);
  // At 2.5 s in total, x is two full rounds of 10 plus half a round: 25.
  stage()->step(1.5f);  // the second round ends, the third is half done
  EXPECT_EQ(rounds, 2);
  EXPECT_NEAR(node->getPositionX(), 25.f, 1e-4);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
}

TEST_F(ActionsTest, EaseBounceInFollowsTheBounceCurve) {
  // The values equal one minus the usual bounce-out curve at 1 - t. For t = 0.9 that is 1 - 7.5625
  // * 0.1 * 0.1 = 0.924375.
  const struct { float t, expected; } curve[] = {{0.f, 0.f}, {0.5f, 0.234375f}, {0.9f, 0.924375f}, {1.f, 1.f}};
  for (const auto& p : curve) EXPECT_NEAR(EaseBounceIn::bounceIn(p.t), p.expected, 1e-4) << p.t;
  node->runAction(EaseBounceIn::create(MoveTo::create(1.f, Vec2(100, 0))));
  stage()->step(0.5f);
  EXPECT_NEAR(node->getPositionX(), 23.4375f, 1e-3);
  stage()->step(0.5f);
  EXPECT_FLOAT_EQ(node->getPositionX(), 100.f);
}

TEST_F(ActionsTest, RemoveSelfAtTheEndOfASequenceDestroysTheNodeSafely) {
  // Turns null when the node is destroyed, and does not keep it alive meanwhile.
  WeakPtr<Node> weak(node);
  int after = 0;
  node->runAction(Sequence::create(MoveBy::create(0.5f, Vec2(5, 0)), RemoveSelf::create(),
                                   CallFunc::create([&] { ++after; }), nullptr));
  stage()->step(0.016f);  // drains the creation pool: the scene holds the only reference now
  // The node is destroyed while its own sequence is being stepped, with time left over that would
  // otherwise reach the call behind RemoveSelf.
  stage()->step(1.f);
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_EQ(scene->getChildrenCount(), 0u);
  EXPECT_EQ(after, 0);  // clean-up stopped the rest of the sequence
  EXPECT_EQ(stage()->getActionManager()->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, CleanupStopsActionsAndACallbackMayRemoveItsOwnNode) {
  Node* other = Node::create();
  scene->addChild(other);
  other->runAction(MoveBy::create(1.f, Vec2(10, 0)));
  // The callback drops the scene's reference to the node that owns the running sequence; the
  // MoveBy after it must not touch that node.
  node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { node->removeFromParent(); }),
                                   MoveBy::create(1.f, Vec2(100, 0)), nullptr));
  WeakPtr<Node> weak(node);
  stage()->step(0.016f);
  stage()->step(1.f);
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_NEAR(other->getPositionX(), 10.f, 1e-3);  // the other node's action was not disturbed
}

TEST_F(ActionsTest, TagsStopAndFindActionsAndStartedTwiceIsRefused) {
  auto* move = MoveBy::create(1.f, Vec2(10, 0));
  move->setTag(7);
  node->runAction(move);
  // Running an action that is already running leaves one entry.
  node->runAction(move);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  EXPECT_EQ(node->getActionByTag(7), move);
  node->stopActionByTag(7);
  EXPECT_EQ(node->getActionByTag(7), nullptr);
  auto* scale = node->runAction(ScaleTo::create(1.f, 2.f));
  node->stopAction(scale);
  // Both actions were stopped before their first step, so position and scale must still have their
  // defaults.
  stage()->step(1.f);
  EXPECT_EQ(node->getPosition(), Vec2(0, 0));
  EXPECT_FLOAT_EQ(node->getScale(), 1.f);
}

TEST_F(ActionsTest, ActionsOfANodeOffStageWaitUntilItEnters) {
  // No parent holds this node yet, so the RefPtr keeps it alive across the step.
  RefPtr<Node> loose(Node::create());
  loose->runAction(MoveBy::create(1.f, Vec2(10, 0)));
  stage()->step(0.5f);
  EXPECT_EQ(loose->getPosition(), Vec2(0, 0));
  scene->addChild(loose.get());
  // Time spent off stage does not count: only this 0.5 s moves the node, giving 5 and not 10.
  stage()->step(0.5f);
  EXPECT_NEAR(loose->getPositionX(), 5.f, 1e-4);
}
