// The touch model of widgets: claiming, pressed look, clicks, swallowing and priorities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RelativeLayoutParameter.h"
#include "tests/engine/ui/UiFixture.h"

using engine::Size;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::Widget;

namespace {

// A 40 × 20 button centred on (100, 100): it covers x 80..120, y 90..110.
Button* makeButton(int* clicks) {
  Button* button = Button::create();
  // Content adaptation is switched off first, so that the size set by hand counts; the hit points
  // in these tests rest on exactly 40 × 20.
  button->ignoreContentAdaptWithSize(false);
  button->setContentSize(Size(40, 20));
  button->setPosition(Vec2(100, 100));
  // The listener keeps the caller's raw pointer, so the counter must live for as long as the
  // button can still be clicked.
  button->addClickEventListener([clicks](engine::Ref*) { ++*clicks; });
  return button;
}

}  // namespace

// Adds nothing to UiTest; the subclass only gives these tests a suite name of their own.
class WidgetTouchTest : public UiTest {};

// One gesture and its outcome: a BEGIN at begin, a MOVE for each entry of moves, an END at end,
// then the number of clicks expected.
struct ClickCase {
  const char* name;
  Vec2 begin;
  std::vector<Vec2> moves;
  Vec2 end;
  int clicks;
};

// Two points decide a click: where the touch begins, which settles the claim, and where it ends.
// The path between them does not matter, so 100,100 to 150,100 and back to 101,101 still clicks,
// while a touch begun at 150,150 never does, even when it ends in the middle. The point 80,90 is a
// corner of the button and counts as inside.
TEST_F(WidgetTouchTest, ClickIsRaisedOnlyWhenAClaimedTouchEndsInside) {
  const std::vector<ClickCase> cases = {
      {"tap in the middle", {100, 100}, {}, {100, 100}, 1},
      {"tap on the edge", {80, 90}, {}, {80, 90}, 1},
      {"slide within", {85, 95}, {{110, 105}}, {115, 108}, 1},
      {"slide out", {100, 100}, {{130, 100}}, {130, 100}, 0},
      {"out and back in", {100, 100}, {{150, 100}, {101, 101}}, {101, 101}, 1},
      {"begins outside, ends inside", {150, 150}, {{100, 100}}, {100, 100}, 0},
  };
  // Each case gets a new counter and button. The button has to leave the scene before the pass
  // ends, or it would take the next case's touches and write to a counter that is gone.
  for (const ClickCase& c : cases) {
    int clicks = 0;
    Button* button = makeButton(&clicks);
    scene()->addChild(button);
    touch(Phase::BEGIN, c.begin.x, c.begin.y);
    for (const Vec2& m : c.moves) touch(Phase::MOVE, m.x, m.y);
    touch(Phase::END, c.end.x, c.end.y);
    EXPECT_EQ(clicks, c.clicks) << c.name;
    button->removeFromParent();
  }
}

TEST_F(WidgetTouchTest, PressedLookFollowsTheTouchAndEventsArriveInOrder) {
  int clicks = 0;
  Button* button = makeButton(&clicks);
  std::vector<Widget::TouchEventType> events;
  button->addTouchEventListener(
      [&events](engine::Ref*, Widget::TouchEventType type) { events.push_back(type); });
  scene()->addChild(button);

  touch(Phase::BEGIN, 100, 100);
  EXPECT_TRUE(button->isHighlighted());
  // x 200 is beyond the button's right edge at 120. The touch stays claimed, so MOVED still
  // arrives, but the pressed look goes until the finger comes back.
  touch(Phase::MOVE, 200, 100);
  EXPECT_FALSE(button->isHighlighted());
  touch(Phase::MOVE, 105, 100);
  EXPECT_TRUE(button->isHighlighted());
  touch(Phase::END, 105, 100);
  EXPECT_FALSE(button->isHighlighted());
  EXPECT_EQ(clicks, 1);

  // A cancel inside the button clears the pressed look like an end does, but raises no click: the
  // count stays at the 1 from the first gesture.
  touch(Phase::BEGIN, 100, 100);
  touch(Phase::CANCEL, 100, 100);
  EXPECT_FALSE(button->isHighlighted());
  EXPECT_EQ(clicks, 1);

  using T = Widget::TouchEventType;
  EXPECT_EQ(events, (std::vector<T>{T::BEGAN, T::MOVED, T::MOVED, T::ENDED, T::BEGAN, T::CANCELED}));
}

// A widget that cannot take the touch lets it through to the widget below.
TEST_F(WidgetTouchTest, UnavailableWidgetsClaimNothingAndTheTouchFallsThrough) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Both nodes are
    // passed so that a case can act on the button or on its parent.
    void (*disable)(Button* top, Layout* holder);
  };
  const std::vector<Case> cases = {
      {"disabled", [](Button* top, Layout*) { top->setEnabled(false); }},
      {"touch off", [](Button* top, Layout*) { top->setTouchEnabled(false); }},
      {"hidden", [](Button* top, Layout*) { top->setVisible(false); }},
      {"hidden parent", [](Button*, Layout* holder) { holder->setVisible(false); }},
      {"removed", [](Button* top, Layout*) { top->removeFromParent(); }},
  };
  for (const Case& c : cases) {
    int lowerClicks = 0;
    int topClicks = 0;
    Button* lower = makeButton(&lowerClicks);
    scene()->addChild(lower);
    // The holder joins the scene after the lower button, so its child lies on top and would get
    // the tap first if it were available.
    Layout* holder = Layout::create();
    scene()->addChild(holder);
    Button* top = makeButton(&topClicks);
    // The "removed" case takes away the holder's reference. This one keeps the button valid for
    // the isHighlighted() check, and release() below pairs with it.
    top->retain();
    holder->addChild(top);
    c.disable(top, holder);
    tap(100, 100);
    EXPECT_EQ(topClicks, 0) << c.name;
    EXPECT_EQ(lowerClicks, 1) << c.name;
    EXPECT_FALSE(top->isHighlighted()) << c.name;
    top->release();
    holder->removeFromParent();
    lower->removeFromParent();
  }
}

TEST_F(WidgetTouchTest, ButtonScaledToNothingIsHitNowhere) {
  // Collapsed widgets (a pop-in that starts from scale 0) have no inverse transform; a touch at
  // the point their size would cover from the world origin must not click them.
  for (bool scaleParent : {false, true}) {
    int clicks = 0;
    Layout* holder = Layout::create();
    scene()->addChild(holder);
    Button* button = makeButton(&clicks);
    // Centred here, a 40 × 20 button spans x 0..40, y 0..20, the same rectangle as its bare size
    // laid at the world origin. Both taps, 20,10 and 5,5, fall within it, so a hit test that
    // skipped the transform would click.
    button->setPosition(Vec2(20, 10));
    holder->addChild(button);
    (scaleParent ? static_cast<Widget*>(holder) : button)->setScale(0.f);
    tap(20, 10);
    tap(5, 5);
    EXPECT_EQ(clicks, 0) << (scaleParent ? "parent scaled to 0" : "button scaled to 0");
    holder->removeFromParent();
  }
}

TEST_F(WidgetTouchTest, DisabledButtonLooksDisabledAndIgnoresTouchesUntilEnabled) {
  int clicks = 0;
  Button* button = makeButton(&clicks);
  scene()->addChild(button);
  button->setEnabled(false);
  EXPECT_FALSE(button->isBright());
  tap(100, 100);
  EXPECT_EQ(clicks, 0);
  // The same button is enabled again, which shows that disabling loses neither its listener nor
  // its normal look.
  button->setEnabled(true);
  EXPECT_TRUE(button->isBright());
  tap(100, 100);
  EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTouchTest, SwallowingHidesTheTouchFromTheWidgetBelow) {
  for (bool swallow : {true, false}) {
    int lowerClicks = 0;
    int topClicks = 0;
    Button* lower = makeButton(&lowerClicks);
    Button* top = makeButton(&topClicks);
    // With swallowing off, the top button still claims and clicks, and the same tap goes on to the
    // lower one, so a single tap gives two clicks.
    top->setSwallowTouches(swallow);
    scene()->addChild(lower);
    scene()->addChild(top);
    tap(100, 100);
    EXPECT_EQ(topClicks, 1) << "swallow " << swallow;
    EXPECT_EQ(lowerClicks, swallow ? 0 : 1) << "swallow " << swallow;
    top->removeFromParent();
    lower->removeFromParent();
  }
}

TEST_F(WidgetTouchTest, FixedPrioritiesDecideBetweenOverlappingButtonsWhateverTheDrawOrder) {
  // Crops (1000) over parcels (2000) over lands (3000), added in the opposite order.
  int cropClicks = 0, parcelClicks = 0, landClicks = 0;
  Button* crop = makeButton(&cropClicks);
  Button* parcel = makeButton(&parcelClicks);
  Button* land = makeButton(&landClicks);
  // Lower numbers are asked first. By draw order the land, added last, would win, so only the
  // priorities can give the tap to the crop.
  crop->setTouchPriority(1000);
  parcel->setTouchPriority(2000);
  land->setTouchPriority(3000);
  scene()->addChild(crop);
  scene()->addChild(parcel);
  scene()->addChild(land);
  tap(100, 100);
  EXPECT_EQ(cropClicks, 1);
  EXPECT_EQ(parcelClicks + landClicks, 0);

  crop->removeFromParent();  // a fixed-priority listener must go with its widget
  tap(100, 100);
  EXPECT_EQ(cropClicks, 1);
  EXPECT_EQ(parcelClicks, 1);
  EXPECT_EQ(landClicks, 0);
}

TEST_F(WidgetTouchTest, SceneGraphWidgetsComeBeforeFixedPriorityOnes) {
  int dialogClicks = 0, landClicks = 0;
  // The land is added last and drawn on top, yet the dialog button wins: it has no fixed priority
  // and so stays in the scene-graph group, which is served first.
  Button* land = makeButton(&landClicks);
  land->setTouchPriority(3000);
  Button* dialogButton = makeButton(&dialogClicks);
  scene()->addChild(dialogButton);
  scene()->addChild(land);
  tap(100, 100);
  EXPECT_EQ(dialogClicks, 1);
  EXPECT_EQ(landClicks, 0);
}

TEST_F(WidgetTouchTest, ClickHandlerMayRemoveTheWholeDialogHoldingTheButton) {
  Layout* dialog = Layout::create();
  dialog->setContentSize(Size(kWidth, kHeight));
  scene()->addChild(dialog);
  int clicks = 0;
  Button* close = makeButton(&clicks);
  // This listener takes the place of the one from makeButton; if both were kept, one tap would
  // count 2.
  close->addClickEventListener([dialog, &clicks](engine::Ref*) {
    ++clicks;
    dialog->removeFromParent();  // drops the last reference to the dialog and its button
  });
  dialog->addChild(close);
  engine::Stage::getInstance()->step(0.f);  // the creation pool lets go of both
  tap(100, 100);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(scene()->getChildrenCount(), 0u);
  // The same point is tapped again to show that no listener outlived the deleted button.
  tap(100, 100);
  EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTouchTest, ButtonInsideARelativeLayoutIsHitWhereTheLayoutPutsIt) {
  Layout* panel = Layout::create();
  panel->setLayoutType(Layout::Type::RELATIVE);
  panel->setContentSize(Size(200, 100));
  panel->setPosition(Vec2(100, 50));
  scene()->addChild(panel);
  int clicks = 0;
  Button* button = makeButton(&clicks);
  auto* p = engine::ui::RelativeLayoutParameter::create();
  p->setAlign(engine::ui::RelativeLayoutParameter::RelativeAlign::PARENT_BOTTOM_CENTER_HORIZONTAL);
  // The last margin is the bottom one: panel y 50 plus 35 puts the lower edge at 85. Centring
  // gives x 100 + 200 / 2 = 200, so 180..220.
  p->setMargin({0, 0, 0, 35});
  button->setLayoutParameter(p);
  panel->addChild(button);
  // Not drawn yet: the hit test lays the panel out first. The button covers x 180..220, y 85..105.
  tap(200, 95);
  EXPECT_EQ(clicks, 1);
  tap(100, 100);  // where the button was before layout
  EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTouchTest, ReaddedWidgetIsTouchableAgainAfterCleanup) {
  int clicks = 0;
  Button* button = makeButton(&clicks);
  // Holds the button through the gap between leaving the scene and joining it again; it is
  // released once the scene has its own reference.
  button->retain();
  scene()->addChild(button);
  button->removeFromParent();  // with cleanup: its listener goes
  scene()->addChild(button);
  button->release();
  tap(100, 100);
  EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTouchTest, PropagatingWidgetOffersItsTouchesToTheParentWidget) {
  // A parent that notes what its child offers it. If nothing is offered, seen stays empty and from
  // stays null, which is what the case without propagation expects.
  struct Recorder : Layout {
    // The new object is autoreleased, so the caller does not own it and must add it to a parent to
    // keep it.
    static Recorder* create() {
      auto* r = new Recorder();
      r->init();
      r->autorelease();
      return r;
    }
    void interceptTouchEvent(TouchEventType type, Widget* sender, engine::Touch*) override {
      seen.push_back(type);
      from = sender;
    }
    std::vector<TouchEventType> seen;
    Widget* from = nullptr;
  };
  for (bool propagate : {true, false}) {
    Recorder* parent = Recorder::create();
    scene()->addChild(parent);
    int clicks = 0;
    Button* button = makeButton(&clicks);
    button->setPropagateTouchEvents(propagate);
    parent->addChild(button);
    tap(100, 100);
    using T = Widget::TouchEventType;
    // A tap has no move in it, so only BEGAN and ENDED are offered. The sender is the button that
    // was touched.
    const std::vector<T> expected = propagate ? std::vector<T>{T::BEGAN, T::ENDED} : std::vector<T>{};
    EXPECT_EQ(parent->seen, expected);
    EXPECT_EQ(parent->from, propagate ? button : nullptr);
    parent->removeFromParent();
  }
}
