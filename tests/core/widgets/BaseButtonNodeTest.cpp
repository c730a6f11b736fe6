// The map button: taps click, drags never click and pan the village map when propagation is
// on; the click gate keeps its value.
#include <algorithm>
#include <set>
#include <vector>

#include "core/map/MainScene.h"
#include "core/widgets/BaseButtonNode.h"
#include "core/widgets/ButtonTouchManage.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/io/Random.h"
#include "engine/gfx/TMXTiledMap.h"
#include "tests/core/map/MapTestKit.h"

namespace village_test {
namespace {

using engine::Vec2;

// Puts one button on the tiled map of a running scene and counts its clicks. Tests drive it with
// touches in world coordinates and read two results: the click count and how far the map has
// moved.
class BaseButtonNodeTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    scene = engine::Scene::create();
    map = RecordingMap::create(mapXml(""));
    ASSERT_NE(map, nullptr);
    // The button finds the map to pan by this name; under another name, a drag leaves the map
    // where it is.
    map->setName(MainScene::kWordMapName);
    scene->addChild(map);
    // Away from every clamp, so the map can pan in all four directions.
    map->getTiledMap()->setPosition(-100, -100);
    button = BaseButtonNode::create("施肥广场.png", "施肥广场.png", "",
                                    engine::ui::Widget::TextureResType::PLIST);
    ASSERT_NE(button, nullptr);
    // World centre (200, 300).
    button->setPosition(300, 400);
    button->setOnClickCallback([this](engine::Ref* sender) {
      ++clicks;
      EXPECT_EQ(sender, button);
    });
    // As a child of the tiled map the button is shifted by the map's offset, (300, 400) - (100,
    // 100) = (200, 300), and travels with the map when it pans.
    map->getTiledMap()->addChild(button, 200);
    engine::Stage::getInstance()->runWithScene(scene);
  }
  // Panning moves the tiled map inside the map node, so its position is the one to compare.
  Vec2 mapPosition() const { return map->getTiledMap()->getPosition(); }

  engine::Scene* scene = nullptr;
  RecordingMap* map = nullptr;
  BaseButtonNode* button = nullptr;
  int clicks = 0;
};

TEST_F(BaseButtonNodeTest, TapClicksOnce) {
  button->setPropagateTouchEvents(true);
  tap({200, 300});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button->isTouchMoved());
}

TEST_F(BaseButtonNodeTest, DragInAnyDirectionPansTheMapAndNeverClicks) {
  button->setPropagateTouchEvents(true);
  // Opposite directions follow each other, so the second drag of a pair brings the map back. Each
  // drag can thus start at (200, 300) and still hit the button.
  const struct {
    const char* what;
    Vec2 delta;
  } directions[] = {{"left", {-30, 0}}, {"right", {30, 0}}, {"up", {0, 30}}, {"down", {0, -30}}};
  for (const auto& d : directions) {
    SCOPED_TRACE(d.what);
    // Read anew for each direction, because the map is not reset between drags.
    const Vec2 before = mapPosition();
    // Out and back, so the touch is released over the button.
    const Vec2 start(200, 300);
    touch(Phase::BEGIN, start.x, start.y);
    touch(Phase::MOVE, start.x + d.delta.x / 2, start.y + d.delta.y / 2);
    touch(Phase::MOVE, start.x + d.delta.x, start.y + d.delta.y);
    const Vec2 moved = mapPosition();
    // The whole distance counts, the first half-step included: 15 + 15 = 30 units along the
    // dragged axis and 0 along the other.
    EXPECT_FLOAT_EQ(moved.x - before.x, d.delta.x);
    EXPECT_FLOAT_EQ(moved.y - before.y, d.delta.y);
    // This move repeats the last point and adds no distance. The button has travelled with the
    // map, so it is still under the finger at the release, and only the drag rule holds the click
    // back.
    touch(Phase::MOVE, start.x + d.delta.x, start.y + d.delta.y);
    touch(Phase::END, start.x + d.delta.x, start.y + d.delta.y);
    EXPECT_EQ(clicks, 0);
    // The release clears the moved flag, so the next touch starts fresh.
    EXPECT_FALSE(button->isTouchMoved());
    EXPECT_FALSE(button->isHighlighted());
  }
}

// One move event does not turn a touch into a drag, which lets a slightly shaky tap still click.
// The tests that send a drag touch by touch therefore use at least two moves.
TEST_F(BaseButtonNodeTest, OneMoveEventThenReleaseStillClicks) {
  button->setPropagateTouchEvents(true);
  touch(Phase::BEGIN, 200, 300);
  touch(Phase::MOVE, 204, 300);
  touch(Phase::END, 204, 300);
  EXPECT_EQ(clicks, 1);
}

// Propagation is off by default. The map stays put, so the button does too, and the second drag
// ends right on its centre: even there the release must not click.
TEST_F(BaseButtonNodeTest, WithoutPropagationDragDoesNothingAtAll) {
  const Vec2 before = mapPosition();
  drag({200, 300}, {230, 300});
  drag({230, 300}, {200, 300});
  EXPECT_EQ(clicks, 0);
  EXPECT_FLOAT_EQ(mapPosition().x, before.x);
  EXPECT_FLOAT_EQ(mapPosition().y, before.y);
}

TEST_F(BaseButtonNodeTest, WithoutAWordMapMovesOnlyAffectTheButton) {
  button->setPropagateTouchEvents(true);
  map->setName("elsewhere");
  const Vec2 before = mapPosition();
  drag({200, 300}, {220, 300});
  EXPECT_FLOAT_EQ(mapPosition().x, before.x);
  EXPECT_EQ(clicks, 0);
}

// A cancelled touch gets no release, so the cancel itself has to clear the moved flag; otherwise
// the following tap would be taken for a drag.
TEST_F(BaseButtonNodeTest, CancelledDragLeavesTheNextTapClicking) {
  button->setPropagateTouchEvents(true);
  touch(Phase::BEGIN, 200, 300);
  touch(Phase::MOVE, 210, 300);
  touch(Phase::MOVE, 220, 300);
  touch(Phase::CANCEL, 220, 300);
  EXPECT_FALSE(button->isTouchMoved());
  tap({200, 300});
  EXPECT_EQ(clicks, 1);
}

// The new listener takes the place of the callback from SetUp, so clicks stays 0. The drag rule
// does not live in that callback and therefore survives the exchange.
TEST_F(BaseButtonNodeTest, ReplacedClickListenerStillObeysTheDragRule) {
  int replaced = 0;
  button->addClickEventListener([&replaced](engine::Ref*) { ++replaced; });
  drag({200, 300}, {200, 300 + 20});
  drag({200, 320}, {200, 300});
  EXPECT_EQ(replaced, 0);
  tap({200, 300});
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(clicks, 0);
}

// A null callback is a valid setting: the tap must pass without calling an empty function.
TEST_F(BaseButtonNodeTest, ButtonWithoutCallbackIgnoresClicks) {
  button->setOnClickCallback(nullptr);
  tap({200, 300});
  EXPECT_EQ(clicks, 0);
}

TEST(BaseButtonNodeCreate, RandomNonNegativeTagAndPropagationOff) {
  engine::Stage::getInstance()->reset();
  // The tags are draws of the engine's shared generator over 0..2147483647: the same seed gives
  // the same tags, and they spread over the whole range rather than repeat one value.
  auto tags = [] {
    std::vector<int> drawn;
    for (int i = 0; i < 16; ++i) {
      BaseButtonNode* button = BaseButtonNode::create();
      // ASSERT macros need a function that returns void, so a failed creation is reported as an
      // empty list, which the size check below catches.
      if (!button) return std::vector<int>();
      drawn.push_back(button->getTag());
      EXPECT_FALSE(button->isPropagateTouchEvents());
      EXPECT_TRUE(button->isTouchEnabled());
    }
    return drawn;
  };
  engine::seedRandom(7);
  const std::vector<int> first = tags();
  ASSERT_EQ(first.size(), 16u);
  // The generator is shared, so it is seeded again before each run that is to be compared.
  engine::seedRandom(7);
  EXPECT_EQ(tags(), first);
  engine::seedRandom(7);
  std::vector<int> expected;
  // Sixteen plain draws must equal the sixteen tags, which shows that creating a button takes
  // exactly one draw. Any further draw in create() would shift the sequence.
  for (int i = 0; i < 16; ++i) expected.push_back(engine::random(0, 2147483647));
  EXPECT_EQ(first, expected);
  EXPECT_EQ(std::set<int>(first.begin(), first.end()).size(), first.size());
  EXPECT_GE(*std::min_element(first.begin(), first.end()), 0);
  // 1 << 30 is the middle of the range. At least one of sixteen draws should lie above it, and the
  // fixed seed keeps the outcome the same on each run.
  EXPECT_GT(*std::max_element(first.begin(), first.end()), 1 << 30);
  engine::Stage::getInstance()->reset();
}

TEST(ButtonTouchManageGate, OneInstanceThatKeepsItsValues) {
  ButtonTouchManage* gate = ButtonTouchManage::getInstance();
  ASSERT_EQ(gate, ButtonTouchManage::getInstance());
  // These starting values hold only while nobody has touched the shared instance before.
  EXPECT_FALSE(gate->getIsClickEnable());
  EXPECT_EQ(gate->gettag(), -1);
  gate->setIsClickEnable(true);
  gate->settag(42);
  EXPECT_TRUE(ButtonTouchManage::getInstance()->getIsClickEnable());
  EXPECT_EQ(ButtonTouchManage::getInstance()->gettag(), 42);
  // The instance outlives the test, so its starting values are put back for whoever uses it next.
  gate->setIsClickEnable(false);
  gate->settag(-1);
}

}  // namespace
}  // namespace village_test
