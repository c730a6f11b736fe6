// Placement of widgets by relative and linear layouts, checked against worked examples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Layout.h"
#include "engine/ui/LinearLayoutParameter.h"
#include "engine/ui/RelativeLayoutParameter.h"
#include "tests/engine/ui/UiFixture.h"

using engine::Rect;
using engine::Size;
using engine::Vec2;
using engine::ui::Layout;
using engine::ui::LinearLayoutParameter;
using engine::ui::Margin;
using engine::ui::RelativeLayoutParameter;
using engine::ui::Widget;
using Align = RelativeLayoutParameter::RelativeAlign;
using Gravity = LinearLayoutParameter::LinearGravity;

namespace {

// Puts plain boxes of known size into a layout, gives them alignment, gravity and margins, runs
// the layout and compares the resulting bottom-left corners with sums done by hand. Y grows
// upwards, so a top margin is taken off the layout's height together with the box's own height.
// Relative cases place a child against its parent or a named sibling, while linear cases stack
// children in the order added. Later tests cover anchors and scale, names that cannot be resolved,
// laying out again after a size change, and the copying of parameters.
Widget* box(float w, float h) {
  Widget* widget = Widget::create();
  widget->setContentSize(Size(w, h));
  return widget;
}

// The two names play different roles: name is how siblings find this widget, relativeTo is the
// sibling it is placed against. The LOCATION aligns need the second; the PARENT and CENTER ones
// leave it out.
void setRelative(Widget* w, Align align, const Margin& margin, const std::string& name = "",
                 const std::string& relativeTo = "") {
  auto* p = RelativeLayoutParameter::create();
  p->setAlign(align);
  p->setMargin(margin);
  p->setRelativeName(name);
  p->setRelativeToWidgetName(relativeTo);
  w->setLayoutParameter(p);
}

void setLinear(Widget* w, Gravity gravity, const Margin& margin) {
  auto* p = LinearLayoutParameter::create();
  p->setGravity(gravity);
  p->setMargin(margin);
  w->setLayoutParameter(p);
}

// Reads the bounding box rather than the position, so the result is the bottom-left corner
// whatever the anchor point and scale.
Vec2 origin(Widget* w) { return w->getBoundingBox().origin; }

}  // namespace

class LayoutTest : public UiTest {
 protected:
  Layout* relativeLayout(float w, float h) {
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::Type::RELATIVE);
    layout->setContentSize(Size(w, h));
    scene()->addChild(layout);
    return layout;
  }
};

// Margins run left, top, right, bottom. PARENT_TOP_RIGHT with {3, 4, 7, 8} uses the 4 and the 7: x
// = 200 - 7 - 20 = 173, y = 100 - 4 - 10 = 86.
struct ParentCase {
  Align align;
  Margin margin;
  Vec2 expected;  // bottom-left corner of a 20 × 10 child in a 200 × 100 layout
};

// A margin counts just where the align touches that side, so centring ignores all four and gives
// (200 - 20) / 2 = 90 and (100 - 10) / 2 = 45. The top margin of -10 pushes the child up to y =
// 100 + 10 - 10 = 100, wholly above the layout: results are not clamped to it.
TEST_F(LayoutTest, AlignsChildToParentWithMarginsOnTouchingSidesOnly) {
  const std::vector<ParentCase> cases = {
      {Align::PARENT_TOP_LEFT, {5, 6, 0, 0}, {5, 84}},
      {Align::PARENT_TOP_CENTER_HORIZONTAL, {0, -10, 0, 0}, {90, 100}},
      {Align::PARENT_TOP_RIGHT, {3, 4, 7, 8}, {173, 86}},
      {Align::PARENT_LEFT_CENTER_VERTICAL, {126, 9, 0, 9}, {126, 45}},
      {Align::CENTER_IN_PARENT, {11, 12, 13, 14}, {90, 45}},
      {Align::PARENT_RIGHT_CENTER_VERTICAL, {0, 0, 20, 0}, {160, 45}},
      {Align::PARENT_LEFT_BOTTOM, {2, 0, 0, 3}, {2, 3}},
      {Align::PARENT_BOTTOM_CENTER_HORIZONTAL, {0, 0, 0, 27}, {90, 27}},
      {Align::PARENT_RIGHT_BOTTOM, {0, 0, 7, 8}, {173, 8}},
  };
  // Every case gets a new layout, so no position or parameter carries over from the case before.
  for (const ParentCase& c : cases) {
    Layout* layout = relativeLayout(200, 100);
    Widget* child = box(20, 10);
    layout->addChild(child);
    setRelative(child, c.align, c.margin);
    layout->forceDoLayout();
    EXPECT_EQ(origin(child), c.expected) << "align " << static_cast<int>(c.align);
  }
}

// The sibling covers x 4 to 44 and y 50 to 80; the expected values start from those edges.
struct SiblingCase {
  Align align;
  Margin margin;
  Vec2 expected;  // 20 × 10 child next to the 40 × 30 sibling at (4, 50)
};

// Right of the sibling with tops aligned and {18, 44, 10, 0}: x = 44 + 18 = 62, and y = 80 - 44 -
// 10 = 26. To its left with a right margin of 3, x = 4 - 3 - 20 = -19, so a child may leave the
// layout. A centred axis ignores its margins: the 11.5 in the BELOW_CENTER case has no effect on x
// = 24 - 10 = 14.
TEST_F(LayoutTest, PlacesChildAgainstNamedSibling) {
  const std::vector<SiblingCase> cases = {
      {Align::LOCATION_RIGHT_OF_TOPALIGN, {18, 44, 10, 0}, {62, 26}},
      {Align::LOCATION_RIGHT_OF_CENTER, {7, 0, 0, 0}, {51, 60}},
      {Align::LOCATION_RIGHT_OF_BOTTOMALIGN, {43, 0, 30, 50}, {87, 100}},
      {Align::LOCATION_BELOW_LEFTALIGN, {0, 11, 0, 0}, {4, 29}},
      {Align::LOCATION_BELOW_CENTER, {11.5f, 0, 0, 0}, {14, 40}},
      {Align::LOCATION_BELOW_RIGHTALIGN, {0, 2, 1, 0}, {23, 38}},
      {Align::LOCATION_ABOVE_LEFTALIGN, {1, 0, 0, 2}, {5, 82}},
      {Align::LOCATION_ABOVE_CENTER, {0, 0, 0, 0}, {14, 80}},
      {Align::LOCATION_ABOVE_RIGHTALIGN, {0, 0, 0, 0}, {24, 80}},
      {Align::LOCATION_LEFT_OF_TOPALIGN, {0, 5, 3, 0}, {-19, 65}},
      {Align::LOCATION_LEFT_OF_CENTER, {0, 0, 3, 0}, {-19, 60}},
      {Align::LOCATION_LEFT_OF_BOTTOMALIGN, {0, 0, 0, 4}, {-16, 54}},
  };
  for (const SiblingCase& c : cases) {
    Layout* layout = relativeLayout(200, 100);
    Widget* anchor = box(40, 30);
    setRelative(anchor, Align::PARENT_TOP_LEFT, {4, 20, 0, 0}, "crop_image");
    Widget* child = box(20, 10);
    setRelative(child, c.align, c.margin, "", "crop_image");
    layout->addChild(child);  // before its sibling: order of children must not matter
    layout->addChild(anchor);
    layout->forceDoLayout();
    EXPECT_EQ(origin(anchor), Vec2(4, 50));
    EXPECT_EQ(origin(child), c.expected) << "align " << static_cast<int>(c.align);
  }
}

TEST_F(LayoutTest, ResolvesChainsOfSiblingsWhateverTheChildOrder) {
  Layout* layout = relativeLayout(300, 241);
  Widget* label3 = box(60, 11);
  Widget* label2 = box(80, 11);
  Widget* label1 = box(50, 13);
  Widget* crop = box(120, 120);
  setRelative(label3, Align::LOCATION_BELOW_LEFTALIGN, {0, 5, 0, 0}, "label_3", "label_2");
  setRelative(label2, Align::LOCATION_BELOW_LEFTALIGN, {0, 11, 0, 0}, "label_2", "label_1");
  setRelative(label1, Align::LOCATION_RIGHT_OF_TOPALIGN, {18, 44, 10, 0}, "label_1", "crop_image");
  setRelative(crop, Align::PARENT_TOP_LEFT, {4, 20, 0, 0}, "crop_image");
  // Added in reverse order of dependence, so a single pass in child order would meet each label
  // before the widget it hangs on has been placed.
  for (Widget* w : {label3, label2, label1, crop}) layout->addChild(w);
  layout->forceDoLayout();
  // Each y is the top less the box's height: 221 - 120 = 101, 177 - 13 = 164, 153 - 11 = 142 and
  // 137 - 11 = 126. The first label starts at x = 4 + 120 + 18 = 142, and left alignment hands
  // that on to the other two.
  EXPECT_EQ(origin(crop), Vec2(4, 101));     // top at 241 - 20 = 221
  EXPECT_EQ(origin(label1), Vec2(142, 164));  // top at 221 - 44 = 177
  EXPECT_EQ(origin(label2), Vec2(142, 142));  // top at 164 - 11 = 153
  EXPECT_EQ(origin(label3), Vec2(142, 126));  // top at 142 - 5 = 137
}

TEST_F(LayoutTest, AnchorPointAndScaleOfChildAreHonoured) {
  Layout* layout = relativeLayout(200, 100);
  Widget* child = box(20, 10);
  child->setAnchorPoint(Vec2(0, 1));
  child->setScale(2.f);
  setRelative(child, Align::CENTER_IN_PARENT, {});
  layout->addChild(child);
  layout->forceDoLayout();
  // Scaling makes the box 40 × 20, so centring gives x = (200 - 40) / 2 and y = (100 - 20) / 2.
  // The position is where the anchor lands, here the top-left corner, hence y = 40 + 20 = 60.
  EXPECT_EQ(child->getBoundingBox(), Rect(80, 40, 40, 20));
  EXPECT_EQ(child->getPosition(), Vec2(80, 60));
}

// Three ways a sibling cannot be resolved: a name nobody has, two widgets that wait for each
// other, and a widget that names itself. Layout must still finish, without looping for ever.
TEST_F(LayoutTest, UnknownOrLoopingSiblingNamesLeaveChildrenInPlace) {
  Layout* layout = relativeLayout(200, 100);
  Widget* orphan = box(20, 10);
  orphan->setPosition(Vec2(30, 30));
  setRelative(orphan, Align::LOCATION_BELOW_CENTER, {}, "orphan", "nobody");
  Widget* a = box(20, 10);
  Widget* b = box(20, 10);
  a->setPosition(Vec2(50, 50));
  b->setPosition(Vec2(70, 70));
  setRelative(a, Align::LOCATION_ABOVE_CENTER, {}, "a", "b");
  setRelative(b, Align::LOCATION_BELOW_CENTER, {}, "b", "a");
  Widget* self = box(20, 10);
  self->setPosition(Vec2(90, 90));
  setRelative(self, Align::LOCATION_RIGHT_OF_CENTER, {}, "self", "self");
  for (Widget* w : {orphan, a, b, self}) layout->addChild(w);
  layout->forceDoLayout();
  EXPECT_EQ(orphan->getPosition(), Vec2(30, 30));
  EXPECT_EQ(self->getPosition(), Vec2(90, 90));
  // In a loop one of the two is placed against the other, which stays put.
  const bool aMoved = a->getPosition() != Vec2(50, 50);
  const bool bMoved = b->getPosition() != Vec2(70, 70);
  // Unequal flags mean exactly one of the pair moved; both moving or both staying fails.
  EXPECT_NE(aMoved, bMoved);
}

// Each y is the previous bottom less the margins and the box's height: 200 - 15 - 10 = 175, then
// 175 - 8 - 10 = 157. Adjoining margins add up and do not merge, so 6 and 8 leave a gap of 14. The
// widget without a parameter is stacked as if its margins were zero, at the left edge.
TEST_F(LayoutTest, VerticalLayoutStacksTopDownWithGravityAndMargins) {
  Layout* layout = Layout::create();
  layout->setLayoutType(Layout::Type::VERTICAL);
  layout->setContentSize(Size(100, 200));
  scene()->addChild(layout);
  Widget* first = box(20, 10);
  Widget* second = box(20, 10);
  Widget* third = box(20, 10);
  Widget* plain = box(20, 10);
  setLinear(first, Gravity::CENTER_HORIZONTAL, {9, 15, 9, 0});
  setLinear(second, Gravity::LEFT, {5, 8, 0, 6});
  setLinear(third, Gravity::RIGHT, {0, 8, 4, 0});
  for (Widget* w : {first, second, third, plain}) layout->addChild(w);
  layout->forceDoLayout();
  EXPECT_EQ(origin(first), Vec2(40, 175));
  EXPECT_EQ(origin(second), Vec2(5, 157));
  EXPECT_EQ(origin(third), Vec2(76, 133));  // 157 - 6 (bottom) - 8 (top) - 10
  EXPECT_EQ(origin(plain), Vec2(0, 123));
}

// The cursor runs along x: 7.5 + 25 + 7.5 = 40 for the label, 40 + 30 + 7.5 = 77.5 for the next
// box, and 77.5 + 10 + 1 = 88.5 for the last. Gravity settles y alone, such as 40 - 2 - 10 = 28 at
// the top.
TEST_F(LayoutTest, HorizontalLayoutRunsLeftToRightWithGravityAndMargins) {
  Layout* layout = Layout::create();
  layout->setLayoutType(Layout::Type::HORIZONTAL);
  layout->setContentSize(Size(147.5f, 40));
  scene()->addChild(layout);
  Widget* icon = box(25, 25);
  Widget* label = box(30, 10);
  Widget* top = box(10, 10);
  Widget* bottom = box(10, 10);
  setLinear(icon, Gravity::CENTER_VERTICAL, {7.5f, 3, 7.5f, 3});
  setLinear(label, Gravity::CENTER_VERTICAL, {0, 0, 7.5f, 0});
  setLinear(top, Gravity::TOP, {0, 2, 0, 0});
  setLinear(bottom, Gravity::BOTTOM, {1, 0, 0, 3});
  for (Widget* w : {icon, label, top, bottom}) layout->addChild(w);
  layout->forceDoLayout();
  EXPECT_EQ(origin(icon), Vec2(7.5f, 7.5f));
  EXPECT_EQ(origin(label), Vec2(40, 15));
  EXPECT_EQ(origin(top), Vec2(77.5f, 28));
  EXPECT_EQ(origin(bottom), Vec2(88.5f, 3));
}

TEST_F(LayoutTest, RelaysOutWhenAChildChangesSize) {
  Layout* layout = relativeLayout(200, 100);
  Widget* child = box(20, 10);
  setRelative(child, Align::PARENT_RIGHT_BOTTOM, {});
  layout->addChild(child);
  layout->doLayoutIfDirty();
  EXPECT_EQ(origin(child), Vec2(180, 0));
  child->setContentSize(Size(50, 10));
  // Nothing forces this pass, so the child's new size must itself have marked the layout dirty.
  // The right edge stays at 200, which moves x to 200 - 50 = 150.
  layout->doLayoutIfDirty();
  EXPECT_EQ(origin(child), Vec2(150, 0));
}

TEST_F(LayoutTest, PercentSizedChildFollowsTheLayoutSize) {
  Layout* layout = relativeLayout(200, 100);
  // The 1 × 1 size is a placeholder that the percentages replace: half of 200 and a quarter of 100
  // give 100 × 25, then 50 × 10 after the layout shrinks.
  Widget* child = box(1, 1);
  child->setSizeType(Widget::SizeType::PERCENT);
  child->setSizePercent(Vec2(0.5f, 0.25f));
  layout->addChild(child);
  layout->forceDoLayout();
  EXPECT_EQ(child->getContentSize(), Size(100, 25));
  layout->setContentSize(Size(100, 40));
  layout->doLayoutIfDirty();
  EXPECT_EQ(child->getContentSize(), Size(50, 10));
}

TEST_F(LayoutTest, ParameterIsCopiedSoLaterChangesDoNotLeak) {
  Layout* layout = relativeLayout(200, 100);
  auto* shared = RelativeLayoutParameter::create();
  shared->setAlign(Align::PARENT_TOP_LEFT);
  Widget* a = box(20, 10);
  a->setLayoutParameter(shared);
  // Comes after the first widget took the parameter. If that widget kept a pointer to the shared
  // object, both boxes would end up at the bottom right.
  shared->setAlign(Align::PARENT_RIGHT_BOTTOM);
  Widget* b = box(20, 10);
  b->setLayoutParameter(shared);
  layout->addChild(a);
  layout->addChild(b);
  layout->forceDoLayout();
  EXPECT_EQ(origin(a), Vec2(0, 90));
  EXPECT_EQ(origin(b), Vec2(180, 0));
  // The earlier parameter stays in force, so the layout still finds one on the widget.
  a->setLayoutParameter(nullptr);  // refused
  EXPECT_NE(a->getRelativeLayoutParameter(), nullptr);
}
