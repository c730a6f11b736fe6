// The stand-alone drag-and-zoom layer: scale limits, frame limits, drag, pinch (one and two
// moved fingers), the double-tap zoom and its window on the frame clock, interruption, and
// cancelled touches. Touches are made by the test in design units; frames are stepped by hand.
#include "core/map/SimpleDragZoomLayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/Node.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "tests/core/map/MapTestKit.h"

namespace {

using engine::Vec2;
using village_test::kWinH;
using village_test::kWinW;
using village_test::Phase;

// Each test builds a scene, sends touches through the view, steps frames by hand and compares the
// content's scale and position with worked values. The raw pointers own nothing: the stage runs
// the scene, the scene holds the content, and the content holds the layer as a child. After a
// reset or a removal they must be set again or left alone.
class DragZoomLayerTest : public village_test::StageTest {
 protected:
  // A running scene holding a content of `size` (the visible area by default) at `position`
  // with `scale`, zoomed by a fresh layer.
  void build(engine::Size size = engine::Size(kWinW, kWinH), float scale = 1.f, Vec2 position = Vec2(0, 0)) {
    // Table tests call build once per row, so the scene of the row before has to go first. The
    // view is set up again after each reset, in the same order as in SetUp.
    engine::Stage::getInstance()->reset();
    resetView();
    scene = engine::Scene::create();
    content = engine::Node::create();
    content->setContentSize(size);
    content->setScale(scale);
    content->setPosition(position);
    scene->addChild(content);
    layer = SimpleDragZoomLayer::create();
    // A fatal assertion inside a helper returns from the helper only. After a failure here the
    // scene is not run, and the test body still goes on.
    ASSERT_NE(layer, nullptr);
    layer->setZoomContent(content);
    engine::Stage::getInstance()->runWithScene(scene);
  }
  static void resetView() {
    engine::View* view = engine::Stage::getInstance()->getView();
    view->setFrameSize(kWinW, kWinH);
    view->setDesignResolutionSize(kWinW, kWinH, engine::ResolutionPolicy::NO_BORDER);
  }
  void step(float dt, int frames = 1) {
    for (int i = 0; i < frames; ++i) engine::Stage::getInstance()->step(dt);
  }
  // The position tolerance is wider because expected values such as -100 - 800/9 are rounded
  // floats. The checks are not fatal, so one failing row does not hide the next; `what` tells
  // which row it was.
  void expectContent(float scale, Vec2 position, const std::string& what) {
    EXPECT_NEAR(content->getScale(), scale, 1e-4) << what;
    EXPECT_NEAR(content->getPositionX(), position.x, 1e-2) << what;
    EXPECT_NEAR(content->getPositionY(), position.y, 1e-2) << what;
  }

  engine::Scene* scene = nullptr;
  engine::Node* content = nullptr;
  SimpleDragZoomLayer* layer = nullptr;
};

TEST_F(DragZoomLayerTest, ScaleLimitsMakeTheContentCoverTheVisibleArea) {
  struct Case {
    engine::Size size;
    float min;
  };
  // The minimum is the larger of the two ratios window/content, so that both directions are
  // covered. For four widths by half a height the ratios are 0.25 and 2, which gives 2. An empty
  // content has no ratio and gets 1.
  const Case cases[] = {
      {{kWinW, kWinH}, 1.f},
      {{kWinW / 2, kWinH}, 2.f},
      {{kWinW * 4, kWinH / 2}, 2.f},
      {{kWinW * 2, kWinH * 4}, 0.5f},
      {{0, 0}, 1.f},
  };
  for (const Case& c : cases) {
    build(c.size);
    EXPECT_FLOAT_EQ(layer->getMinScaleOfContent(), c.min);
    EXPECT_FLOAT_EQ(layer->getMaxScaleOfZooming(), 3.f * c.min);
  }
  // Checked after the loop, so on the last build only, the one with the empty content.
  EXPECT_EQ(content->getChildren().back(), layer);
  EXPECT_EQ(layer->getLocalZOrder(), 99999);
}

TEST_F(DragZoomLayerTest, FrameLimitsHoldTheContentInsideTheVisibleArea) {
  struct Case {
    const char* what;
    float scale;
    Vec2 position;
    float expectedScale;
    Vec2 expected;
  };
  // At scale 2 the content is 828 × 1472, so its position may run from -414 to 0 across and from
  // -736 to 0 upward. (-600, -900) is past both lower ends and becomes (-414, -736). At scale 1
  // the only position that fits is (0, 0).
  const Case cases[] = {
      {"inside stays", 2.f, {-100, -200}, 2.f, {-100, -200}},
      {"empty space left and below", 2.f, {50, 60}, 2.f, {0, 0}},
      {"right and top edges inside", 2.f, {-600, -900}, 2.f, {kWinW - 2 * kWinW, kWinH - 2 * kWinH}},
      {"smaller than the screen snaps back", 0.5f, {100, -50}, 1.f, {0, 0}},
  };
  for (const Case& c : cases) {
    build(engine::Size(kWinW, kWinH), c.scale, c.position);
    layer->applyFrameLimits();
    expectContent(c.expectedScale, c.expected, c.what);
  }
}

TEST_F(DragZoomLayerTest, DragMovesZoomedContentOnlyAndStopsAtTheEdges) {
  struct Case {
    const char* what;
    float scale;
    Vec2 position;
    Vec2 delta;
    Vec2 expected;
  };
  // The content has the window's size, so its minimum scale is 1 and the first row has no room to
  // move. In the third row -200 + 500 would be 300 and is held at 0; in the last, -200 - 2000 is
  // held at 414 - 828 = -414.
  const Case cases[] = {
      {"at the minimum scale nothing moves", 1.f, {0, 0}, {-60, -80}, {0, 0}},
      {"zoomed in it follows the finger", 2.f, {-200, -300}, {50, -40}, {-150, -340}},
      {"left edge sits on the visible left edge", 2.f, {-200, -300}, {500, 0}, {0, -300}},
      {"right edge never comes inside", 2.f, {-200, -300}, {-2000, 0}, {-kWinW, -300}},
  };
  for (const Case& c : cases) {
    build(engine::Size(kWinW, kWinH), c.scale, c.position);
    const Vec2 from(200, 300);
    // The four moves all go one way, so it makes no difference to the result whether the limit
    // acts at each move or only at the end.
    drag(from, from + c.delta, 4);
    expectContent(c.scale, c.expected, c.what);
  }
}

TEST_F(DragZoomLayerTest, PinchScalesByTheFingerDistanceAndIgnoresStepsOutOfRange) {
  struct Case {
    const char* what;
    float scale;
    Vec2 position;
    intptr_t moved;  // the finger that moves (1 began at (100, 300), 2 at (300, 300))
    Vec2 to;
    float expectedScale;
    Vec2 expected;
  };
  // Row two shrinks the distance from 200 to 100, which asks for scale 0.5, below 1. Row three
  // grows it to 400 and asks for 5, above 3. Such a step is dropped whole: the scale is not
  // clamped to the limit, and the position stays although the midpoint moved.
  const Case cases[] = {
      // Distance 200 → 300: scale × 1.5; the midpoint moved by (-50, 0).
      {"within range", 1.f, {0, 0}, 1, {0, 300}, 1.5f, {-50, 0}},
      {"below the minimum changes nothing", 1.f, {0, 0}, 2, {200, 300}, 1.f, {0, 0}},
      {"above three times the minimum changes nothing", 2.5f, {-300, -400}, 2, {500, 300}, 2.5f, {-300, -400}},
  };
  for (const Case& c : cases) {
    build(engine::Size(kWinW, kWinH), c.scale, c.position);
    touch(Phase::BEGIN, 100, 300, 1);
    touch(Phase::BEGIN, 300, 300, 2);
    touch(Phase::MOVE, c.to.x, c.to.y, c.moved);
    expectContent(c.expectedScale, c.expected, c.what);
  }
}

TEST_F(DragZoomLayerTest, TwoFingersMovedInOneEventPinchOncePerFinger) {
  build(engine::Size(kWinW, kWinH), 1.5f, Vec2(-100, -100));
  touch(Phase::BEGIN, 100, 300, 1);
  touch(Phase::BEGIN, 300, 300, 2);
  // The position shifts by the change of the local midpoint. That was (300 / 1.5, 400 / 1.5) =
  // (200, 266.7) and is (133.3, 177.8) at scale 2.25, a shift of (-66.7, -88.9).
  touch2(Phase::MOVE, Vec2(50, 300), Vec2(350, 300));
  // First step: local distance 133.3 → 200, scale 2.25, midpoint unchanged. Second step: at the
  // new scale the local distance is back to 133.3 (ratio 1), but the local midpoint has moved.
  expectContent(2.25f, Vec2(-100 - 200.f / 3, -100 - 800.f / 9), "two moved fingers");
}

TEST_F(DragZoomLayerTest, DoubleTapZoomsToThreeTimesTheMinimumInTwoTenthsOfASecond) {
  struct Case {
    Vec2 tap;
    Vec2 afterFirstStep;
    Vec2 expected;
  };
  // For the second row t is 0.5 and then 1: the position goes from 0 to -50, then by another -100
  // to -150.
  const Case cases[] = {
      {{kWinW / 2, kWinH / 2}, {0, 0}, {0, 0}},
      // The tap's offset from the centre, (100, 100), is taken away at each step times t.
      {{kWinW / 2 + 100, kWinH / 2 + 100}, {-50, -50}, {-150, -150}},
  };
  for (const Case& c : cases) {
    build();
    tap(c.tap);
    step(0.1f);
    tap(c.tap);
    // The flag is up as soon as the second tap ends, before any frame has moved the content.
    EXPECT_TRUE(layer->isAnimating());
    step(0.1f);
    expectContent(2.f, c.afterFirstStep, "half way");
    step(0.1f);
    expectContent(3.f, c.expected, "done");
    EXPECT_FALSE(layer->isAnimating());
  }
}

TEST_F(DragZoomLayerTest, TapsFurtherApartThanTheWindowAreNoDoubleTap) {
  build();
  EXPECT_EQ(layer->millisecondNow(), 0);
  step(0.25f);
  EXPECT_EQ(layer->millisecondNow(), 250);
  // The taps fall at 250, 600, 1100 and 1200 ms on the frame clock. Only the last gap, 100 ms, is
  // inside the window.
  const Vec2 at(kWinW / 2, kWinH / 2);
  tap(at);
  step(0.35f);
  tap(at);  // the first has expired: this one waits for its second
  // Longer than the zoom takes, so one started by mistake would already be over and the flag down
  // again. The scale check below would still show it.
  step(0.5f);
  EXPECT_FALSE(layer->isAnimating());
  EXPECT_FLOAT_EQ(content->getScale(), 1.f);
  tap(at);  // 500 ms later: expired again
  step(0.1f);
  tap(at);
  EXPECT_TRUE(layer->isAnimating());
  step(0.1f, 2);
  EXPECT_FLOAT_EQ(content->getScale(), 3.f);
}

TEST_F(DragZoomLayerTest, TouchDuringTheZoomStopsIt) {
  build();
  const Vec2 at(kWinW / 2, kWinH / 2);
  tap(at);
  // No frame lies between the taps: a gap of 0 ms counts as a double tap.
  tap(at);
  step(0.1f);
  EXPECT_FLOAT_EQ(content->getScale(), 2.f);
  touch(Phase::BEGIN, 50, 50, 3);
  // Three frames are more than the 0.1 s the zoom had left, so a zoom still running would have
  // reached 3.
  step(0.1f, 3);
  EXPECT_FLOAT_EQ(content->getScale(), 2.f);
  EXPECT_EQ(content->getNumberOfRunningActions(), 0u);
  EXPECT_TRUE(layer->isAnimating());  // its end never ran
}

TEST_F(DragZoomLayerTest, LayerRemovedDuringTheZoomIsNotCalledBack) {
  build();
  const Vec2 at(kWinW / 2 + 100, kWinH / 2 + 100);
  tap(at);
  tap(at);
  ASSERT_TRUE(layer->isAnimating());
  layer->removeFromParent();  // the content held the only reference
  // The layer is destroyed by the removal, so the pointer must not be used again. The zoom runs as
  // an action on the content, which is why it can outlive the layer.
  layer = nullptr;
  step(0.1f, 3);
  EXPECT_FLOAT_EQ(content->getScale(), 3.f) << "the zoom of the content runs on";
  EXPECT_EQ(content->getNumberOfRunningActions(), 0u);
}

TEST_F(DragZoomLayerTest, CancelledTouchIsForgottenSoTheNextFingerDrags) {
  build(engine::Size(kWinW, kWinH), 2.f, Vec2(-200, -300));
  touch(Phase::BEGIN, 100, 100, 1);
  touch(Phase::CANCEL, 100, 100, 1);
  // Were the cancelled finger still counted, this would not be a one-finger drag. The move of (30,
  // -20) takes (-200, -300) to (-170, -320).
  drag(Vec2(200, 300), Vec2(230, 280), 2);
  expectContent(2.f, Vec2(-170, -320), "drag after a cancel");
}

TEST_F(DragZoomLayerTest, SharedLayerMovesFromOneContentToTheNext) {
  SimpleDragZoomLayer* shared = SimpleDragZoomLayer::sharedInstance();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(SimpleDragZoomLayer::sharedInstance(), shared);
  build();
  shared->setZoomContent(content);
  EXPECT_EQ(shared->getParent(), content);
  engine::Node* other = engine::Node::create();
  other->setContentSize(engine::Size(kWinW, kWinH));
  other->setScale(2.f);
  scene->addChild(other);
  shared->setZoomContent(other);
  EXPECT_EQ(shared->getParent(), other);
  EXPECT_EQ(shared->getZoomContent(), other);
  EXPECT_EQ(content->getChildrenCount(), 1u);  // only the test's own layer
  // Only `other` is zoomed in, so it is the one that can follow the finger.
  drag(Vec2(200, 300), Vec2(180, 280), 2);
  EXPECT_FLOAT_EQ(other->getPositionX(), -20.f);
  EXPECT_FLOAT_EQ(other->getPositionY(), -20.f);
  // The scene goes for good; the shared layer keeps working in the next one.
  engine::Stage::getInstance()->reset();
  resetView();
  engine::Scene* next = engine::Scene::create();
  engine::Node* third = engine::Node::create();
  third->setContentSize(engine::Size(kWinW, kWinH));
  third->setScale(2.f);
  next->addChild(third);
  shared->setZoomContent(third);
  engine::Stage::getInstance()->runWithScene(next);
  drag(Vec2(200, 300), Vec2(190, 290), 2);
  EXPECT_FLOAT_EQ(third->getPositionX(), -10.f);
  // The shared layer outlives the test, so it is taken out of this scene before TearDown resets
  // the stage.
  shared->removeFromParentAndCleanup(false);
}

}  // namespace
