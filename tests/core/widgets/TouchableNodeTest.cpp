// The touchable sprite's taps through the click gate (one tap at a time across all touchable
// sprites), its switches, and the circular clipping node's stencil and pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "core/widgets/ButtonTouchManage.h"
#include "core/widgets/CircularNode.h"
#include "core/widgets/TouchableNode.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/gfx/DrawNode.h"
#include "engine/gfx/Texture2D.h"
#include "engine/ui/Layout.h"
#include "engine/gfx/ArtScale.h"
#include "tests/core/hud/HudFixture.h"

namespace {

using engine::Vec2;

// Two 34 × 34 avatars: A centred at (100, 100), B at (300, 100).
class TouchableNodeTest : public hud_test::HudFixture {
 protected:
  // The base class goes first because make() adds its nodes to the fixture's scene.
  void SetUp() override {
    HudFixture::SetUp();
    a = make(Vec2(100, 100), "A");
    b = make(Vec2(300, 100), "B");
  }
  // Builds a named, swallowing, clickable sprite and puts it into the scene. The listener copies
  // the name, since it outlives this call, and checks the sender against it, so a click reported
  // for the wrong node fails even when the count is right.
  TouchableNode* make(const Vec2& at, const std::string& name) {
    TouchableNode* node = TouchableNode::createWithSpriteFrameName("icon_default_avatar.png");
    EXPECT_NE(node, nullptr);
    node->setPosition(at);
    node->setTouchEnabled(true, true);
    node->addClickEventListener([this, name](TouchableNode* sender) {
      EXPECT_EQ(sender->getName(), name);
      trace.push_back("click:" + name);
    });
    node->setName(name);
    scene->addChild(node);
    return node;
  }
  // Reads true while some node holds a tap and false when the next tap may start, the reverse of
  // what the getter's name suggests.
  bool gate() const { return ButtonTouchManage::getInstance()->getIsClickEnable(); }

  TouchableNode* a = nullptr;
  TouchableNode* b = nullptr;
};

TEST_F(TouchableNodeTest, CreationAndHitTest) {
  EXPECT_EQ(TouchableNode::createWithSpriteFrameName("no-such-frame.png"), nullptr);
  EXPECT_EQ(TouchableNode::createWithSpriteFrame(nullptr), nullptr);
  TouchableNode* fresh = TouchableNode::createWithSpriteFrameName("icon_default_avatar.png");
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->isTouchEnabled());
  // The 34-unit picture, in whole pixels of the art's density.
  const float halfPixel = 0.5f / engine::ArtScale::factor();
  // The tolerance shrinks as the density grows: at a factor of 2 it is 0.25 units.
  EXPECT_NEAR(fresh->getContentSize().width, 34, halfPixel);
  EXPECT_NEAR(fresh->getContentSize().height, 34, halfPixel);

  Vec2 hit;
  // With A centred at (100, 100) and 34 wide, the corner lies near (83, 83), so the later offset
  // (27, 7) is about (110, 90) in the world and must come back as (27, 7) in A's own coordinates.
  const Vec2 corner = a->convertToWorldSpace(Vec2());
  const float w = a->getContentSize().width;
  EXPECT_TRUE(a->hitTest(corner + Vec2(1e-3f, 1e-3f), &hit));  // just inside the corner
  EXPECT_NEAR(hit.x, 0, 1e-2f);
  EXPECT_NEAR(hit.y, 0, 1e-2f);
  EXPECT_TRUE(a->hitTest(corner + Vec2(27, 7), &hit));
  EXPECT_NEAR(hit.x, 27, 1e-3f);
  EXPECT_NEAR(hit.y, 7, 1e-3f);
  // One unit past the right edge, at about x = 118.
  EXPECT_FALSE(a->hitTest(Vec2(corner.x + w + 1, 100)));
  // Doubled about its centre, A reaches from about 66 to 134, so the same world point is now
  // inside. The corner and width were read before scaling, which keeps the point unchanged.
  a->setScale(2);
  EXPECT_TRUE(a->hitTest(Vec2(corner.x + w + 1, 100)));
}

// One finger on A: where it begins, where it moves, how it ends.
TEST_F(TouchableNodeTest, TapSequencesOnOneNode) {
  enum Step { BEGIN, MOVE, END, CANCEL };
  // A covers roughly 83 to 117 on both axes, so (84, 116) is just inside and 140 is outside. A
  // click needs a touch that begins on A and also lifts on A; leaving in between is forgiven if
  // the finger returns.
  const struct {
    const char* what;
    std::vector<std::pair<Step, Vec2>> steps;
    int clicks;
  } cases[] = {
      {"tap", {{BEGIN, {100, 100}}, {END, {100, 100}}}, 1},
      {"tap on the edge", {{BEGIN, {84, 116}}, {END, {84, 116}}}, 1},
      {"begins outside", {{BEGIN, {140, 100}}, {MOVE, {100, 100}}, {END, {100, 100}}}, 0},
      {"small move inside", {{BEGIN, {100, 100}}, {MOVE, {105, 95}}, {END, {105, 95}}}, 1},
      {"leaves and ends outside", {{BEGIN, {100, 100}}, {MOVE, {140, 100}}, {END, {140, 100}}}, 0},
      {"leaves and comes back", {{BEGIN, {100, 100}}, {MOVE, {140, 100}}, {MOVE, {101, 100}}, {END, {101, 100}}}, 1},
      {"cancelled", {{BEGIN, {100, 100}}, {CANCEL, {100, 100}}}, 0},
  };
  // All cases run on the same A, so a case that left the gate held would also spoil the next one.
  // The trace is emptied to count clicks per case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    for (const auto& [step, at] : c.steps) {
      switch (step) {
        case BEGIN: touchBegin(at); break;
        case MOVE: touchMove(at); break;
        case END: touchEnd(at); break;
        case CANCEL: {
          // Cancelling goes through the view for all touches at once, so the point given with a
          // CANCEL step is not used.
          engine::Stage::getInstance()->getView()->cancelAllTouches();
          break;
        }
      }
    }
    EXPECT_EQ(count("click:A"), c.clicks);
    EXPECT_FALSE(gate());
  }
}

TEST_F(TouchableNodeTest, WhileOneNodeHoldsATapAnotherNodeRefusesTouches) {
  // The numbers after the points are finger ids, which let two touches overlap.
  touchBegin(centreOf(a), 1);
  touchBegin(centreOf(b), 2);
  touchEnd(centreOf(b), 2);
  EXPECT_EQ(count("click:B"), 0);
  // The end of B's refused touch must not release the hold that belongs to A.
  EXPECT_TRUE(gate());
  touchEnd(centreOf(a), 1);
  EXPECT_EQ(count("click:A"), 1);

  tap(centreOf(b));
  EXPECT_EQ(count("click:B"), 1);
}

TEST_F(TouchableNodeTest, ASecondFingerCanNeitherStealNorMakeAnotherNodesClick) {
  // A's finger leaves A (the gate opens), B is tapped meanwhile, then A's finger comes back.
  touchBegin(centreOf(a), 1);
  // (200, 200) lies outside both sprites, so A loses its hold without B being touched.
  touchMove(Vec2(200, 200), 1);
  touchBegin(centreOf(b), 2);
  // A's finger is back on A, but B now holds the gate, so lifting it there must neither click A
  // nor free B's hold.
  touchMove(centreOf(a), 1);
  touchEnd(centreOf(a), 1);
  EXPECT_EQ(count("click:A"), 0);
  EXPECT_TRUE(gate());
  touchEnd(centreOf(b), 2);
  EXPECT_EQ(count("click:B"), 1);
  EXPECT_FALSE(gate());

  // A released outside while B holds the gate: no click for A.
  touchBegin(centreOf(a), 1);
  touchMove(Vec2(200, 200), 1);
  touchBegin(centreOf(b), 2);
  touchEnd(Vec2(200, 200), 1);
  touchEnd(centreOf(b), 2);
  EXPECT_EQ(count("click:A"), 0);
  // The trace is not cleared between the two halves, so B's total of 2 is one click from each.
  EXPECT_EQ(count("click:B"), 2);
}

TEST_F(TouchableNodeTest, NodeGoneOrDisabledMidTapGivesTheGateBack) {
  touchBegin(centreOf(a), 1);
  ASSERT_TRUE(gate());
  // Finger 1 is never lifted, so the removal itself has to release the gate. The later touches use
  // fingers 2 and 3 to stay apart from it.
  a->removeFromParent();
  EXPECT_FALSE(gate());
  tap(centreOf(b), 2);
  EXPECT_EQ(count("click:B"), 1);

  touchBegin(centreOf(b), 3);
  b->setTouchEnabled(false, true);
  EXPECT_FALSE(gate());
  // Lifting the finger on a node that was disabled after the touch began adds no click.
  touchEnd(centreOf(b), 3);
  EXPECT_EQ(count("click:B"), 1);
}

TEST_F(TouchableNodeTest, TouchSwitchesAndSwallowing) {
  int below = 0;
  auto* under = engine::EventListenerTouchOneByOne::create();
  // Counts the touches that get past the sprites. Returning false means it claims none of them, so
  // it does not disturb the taps being tested.
  under->onTouchBegan = [&below](engine::Touch*, engine::Event*) {
    ++below;
    return false;
  };
  engine::Stage::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(under, 10);

  tap(centreOf(a));
  EXPECT_EQ(below, 0);
  EXPECT_TRUE(a->isSwallowTouches());
  a->setTouchEnabled(true, false);  // already enabled: the swallowing stays
  EXPECT_TRUE(a->isSwallowTouches());
  tap(centreOf(a));
  EXPECT_EQ(below, 0);

  // A disabled node neither clicks nor swallows, so this tap reaches the listener below.
  a->setTouchEnabled(false, false);
  EXPECT_FALSE(a->isTouchEnabled());
  tap(centreOf(a));
  EXPECT_EQ(below, 1);
  // Coming from the disabled state, the swallow argument does take effect: the tap clicks A and is
  // seen below as well.
  a->setTouchEnabled(true, false);
  tap(centreOf(a));
  EXPECT_EQ(below, 2);
  // Of the four taps so far, the one made while A was disabled gave no click.
  EXPECT_EQ(count("click:A"), 3);

  // A null listener removes the old one, and a tap without a listener must pass quietly.
  a->addClickEventListener(nullptr);
  tap(centreOf(a));
  EXPECT_EQ(count("click:A"), 3);
}

TEST_F(TouchableNodeTest, NodeInsideALayoutIsHitWhereTheLayoutPlacesIt) {
  auto* layout = engine::ui::Layout::create();
  layout->setLayoutType(engine::ui::Layout::Type::ABSOLUTE);
  layout->setPosition(200, 400);
  TouchableNode* c = TouchableNode::createWithSpriteFrameName("icon_default_avatar.png");
  c->setPosition(17, 17);
  c->setTouchEnabled(true, true);
  c->addClickEventListener([this](TouchableNode*) { trace.push_back("click:C"); });
  layout->addChild(c);
  scene->addChild(layout);
  // The layout's position plus the child's gives the centre of the sprite: 200 + 17 and 400 + 17.
  tap(Vec2(217, 417));
  EXPECT_EQ(count("click:C"), 1);
}

TEST_F(TouchableNodeTest, NodeScaledToNothingIsHitNowhere) {
  // A collapsed node has no inverse transform; a tap where its size would lie from the world
  // origin, or at its own position, must not click it.
  const struct {
    const char* what;
    bool scaleParent;
  } cases[] = {{"node scaled to 0", false}, {"parent scaled to 0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    engine::Node* holder = engine::Node::create();
    holder->setPosition(200, 400);
    scene->addChild(holder);
    TouchableNode* node = TouchableNode::createWithSpriteFrameName("icon_default_avatar.png");
    ASSERT_NE(node, nullptr);
    node->setPosition(20, 20);
    node->setTouchEnabled(true, true);
    node->addClickEventListener([this](TouchableNode*) { trace.push_back("click:C"); });
    holder->addChild(node);
    (c.scaleParent ? holder : node)->setScale(0.f);
    EXPECT_FALSE(node->hitTest(Vec2(10, 10)));
    tap(Vec2(10, 10));
    // The node's own position in the world: 200 + 20 and 400 + 20.
    tap(Vec2(220, 420));
    EXPECT_EQ(count("click:C"), 0);
    EXPECT_FALSE(gate());
    // Removed so that the next case has no collapsed node left over from this one.
    holder->removeFromParent();
  }
}

// Makes a square sprite of one colour, given as alpha, red, green and blue bytes from the top
// down.
engine::Sprite* solidSprite(int size, uint32_t argb) {
  engine::Image image = engine::Image::make(size, size);
  image.fill(argb);
  return engine::Sprite::createWithTexture(engine::Texture2D::createWithImage(std::move(image)));
}

TEST_F(TouchableNodeTest, CircularNodeShowsOnlyWhatLiesWithinItsRadius) {
  engine::Sprite* square = solidSprite(100, 0xFFFF0000u);
  CircularNode* circle = CircularNode::create(30, square);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->getClipNode(), square);
  EXPECT_EQ(square->getParent(), circle);
  auto* stencil = dynamic_cast<engine::DrawNode*>(circle->getStencil());
  ASSERT_NE(stencil, nullptr);
  ASSERT_EQ(stencil->getShapes().size(), 1u);
  // The outline has one point per degree, so the index is the angle: point 90 is (30 cos 90°, 30
  // sin 90°) = (0, 30).
  const auto& outline = stencil->getShapes()[0].points;
  ASSERT_EQ(outline.size(), 360u);
  EXPECT_EQ(outline[0], Vec2(30, 0));
  EXPECT_NEAR(outline[90].x, 0, 1e-4);
  EXPECT_NEAR(outline[90].y, 30, 1e-4);
  EXPECT_NEAR(outline[180].x, -30, 1e-4);
  EXPECT_EQ(stencil->getShapes()[0].borderWidth, 1.f);

  // Takes A and B out of the picture, leaving the circle alone in it.
  scene->removeAllChildren();
  circle->setPosition(200, 300);
  scene->addChild(circle);
  const engine::Image picture = render(scene, "hud-circular-node.png");
  // The red probes are at most 28.3 units from the centre, as (-20, 20) is; the nearest blank one
  // is 35 away. All the blank ones stay within 50 units on each axis, half the square's side, so
  // it is the circle and not the square's edge that hides them.
  const struct {
    Vec2 offset;
    bool red;
  } probes[] = {{{0, 0}, true}, {{25, 0}, true}, {{0, -25}, true}, {{-20, 20}, true},
                {{27, 27}, false}, {{-35, 0}, false}, {{0, 40}, false}, {{45, -45}, false}};
  for (const auto& p : probes) {
    const uint32_t pixel = pixelAt(picture, Vec2(200, 300) + p.offset);
    // The mask drops the alpha byte, so just the colour is compared.
    EXPECT_EQ((pixel & 0xFFFFFF) == 0xFF0000, p.red) << p.offset.x << "," << p.offset.y << " " << std::hex << pixel;
  }

  // A new clip node is held and added; the old one stays a child.
  engine::Sprite* other = solidSprite(10, 0xFF00FF00u);
  circle->setClipNode(other);
  EXPECT_EQ(circle->getClipNode(), other);
  EXPECT_EQ(circle->getChildrenCount(), 2u);
  // Null is accepted and leaves the circle without a clip node.
  circle->setClipNode(nullptr);
  EXPECT_EQ(circle->getClipNode(), nullptr);
}

}  // namespace
