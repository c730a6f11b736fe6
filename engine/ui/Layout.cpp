/*
 * Sizes and places a layout's widget children, then draws its background. Entering the stage,
 * drawing and doLayoutOfTree() all go through doLayoutIfDirty(), which runs forceDoLayout() when
 * the dirty flag is set or the scene graph version has moved since the last pass. A pass first
 * applies percent sizes, then runs the linear or relative placement for the type. Both placements
 * compute a bottom-left corner for the child's bounding box, with y growing upwards, and
 * moveBoxTo() turns it into a position.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace ui {

namespace {

using Align = RelativeLayoutParameter::RelativeAlign;

// `rect` (node units) pulled in to the whole device pixels it covers, for the colour drawn
// behind a background picture: where the picture's edge covers part of a pixel, a colour drawn
// to the same edge would show through the rest of that pixel as a fringe. Unchanged for a
// rotated node or one smaller than a pixel.
Rect insideWholePixels(const Rect& rect, const AffineTransform& nodeToWorld) {
  const View* view = Stage::getInstance()->getView();
  // With rotation or skew, a pixel's x would depend on both node coordinates, and the per-axis
  // mapping below would not hold.
  if (!view || nodeToWorld.b != 0.f || nodeToWorld.c != 0.f) return rect;
  const Vec2 origin = view->getVisibleOrigin();
  // Node units to pixels, one axis at a time: pixel = scale * coordinate + offset.
  const float scaleX = nodeToWorld.a * view->getScaleX();
  const float offsetX = (nodeToWorld.tx - origin.x) * view->getScaleX();
  // Negative because node y grows upwards and pixel y downwards. With d = 1, view scale 2, frame
  // height 1000, origin 0 and ty = 100, the offset is 800, so node y 0 maps to pixel 800 and y 50
  // to pixel 700.
  const float scaleY = -nodeToWorld.d * view->getScaleY();
  const float offsetY = std::round(view->getFrameSize().height) - (nodeToWorld.ty - origin.y) * view->getScaleY();
  auto inward = [](float from, float to, float scale, float offset, float& outFrom, float& outTo) {
    // The negated test also catches NaN. A scale near zero must stop here, because the way back
    // divides by it.
    if (!(std::fabs(scale) > 1e-6f) || !std::isfinite(scale) || !std::isfinite(offset)) return false;
    const float p0 = scale * from + offset, p1 = scale * to + offset;
    // Rounds inwards: pixels 10.3 to 20.7 become 11 to 20. The 1e-3 slack absorbs float error;
    // without it an edge computed as 10.0004 would round up to 11 and lose a whole pixel.
    const float lo = std::ceil(std::min(p0, p1) - 1e-3f), hi = std::floor(std::max(p0, p1) + 1e-3f);
    if (!(hi > lo)) return false;
    // Back to node units. A negative scale swaps the two ends, hence the min and max.
    const float a = (lo - offset) / scale, b = (hi - offset) / scale;
    outFrom = std::min(a, b);
    outTo = std::max(a, b);
    return true;
  };
  float x0, x1, y0, y1;
  if (!inward(rect.getMinX(), rect.getMaxX(), scaleX, offsetX, x0, x1) ||
      !inward(rect.getMinY(), rect.getMaxY(), scaleY, offsetY, y0, y1))
    return rect;
  return Rect(x0, y0, x1 - x0, y1 - y0);
}
using Gravity = LinearLayoutParameter::LinearGravity;

// Moves `child` so that its bounding box starts at `origin` (parent space).
void moveBoxTo(Widget* child, const Vec2& origin) {
  // Shifting by the difference between the wanted and current box origin avoids any arithmetic
  // with anchor or scale. A child at (50, 50) whose box starts at (30, 40), sent to (0, 100), gets
  // position (20, 110).
  const Rect box = child->getBoundingBox();
  child->setPosition(child->getPosition() + (origin - box.origin));
}

// The bottom-left corner a box of `size` takes when aligned to the parent (of `parent` size).
Vec2 alignToParent(Align align, const Size& size, const Size& parent, const Margin& m) {
  const float left = m.left;
  const float centreX = (parent.width - size.width) / 2;
  const float right = parent.width - size.width - m.right;
  const float top = parent.height - size.height - m.top;
  const float centreY = (parent.height - size.height) / 2;
  const float bottom = m.bottom;
  switch (align) {
    case Align::PARENT_TOP_LEFT: return {left, top};
    case Align::PARENT_TOP_CENTER_HORIZONTAL: return {centreX, top};
    case Align::PARENT_TOP_RIGHT: return {right, top};
    case Align::PARENT_LEFT_CENTER_VERTICAL: return {left, centreY};
    case Align::CENTER_IN_PARENT: return {centreX, centreY};
    case Align::PARENT_RIGHT_CENTER_VERTICAL: return {right, centreY};
    case Align::PARENT_LEFT_BOTTOM: return {left, bottom};
    case Align::PARENT_BOTTOM_CENTER_HORIZONTAL: return {centreX, bottom};
    case Align::PARENT_RIGHT_BOTTOM: return {right, bottom};
    // Not reached from doRelativeLayout(), which filters out NONE and sends LOCATION_* values to
    // alignToSibling().
    default: return {};
  }
}

// The bottom-left corner a box of `size` takes when placed against the sibling box `s`.
Vec2 alignToSibling(Align align, const Size& size, const Rect& s, const Margin& m) {
  const float above = s.getMaxY() + m.bottom;
  const float below = s.getMinY() - size.height - m.top;
  const float leftOf = s.getMinX() - size.width - m.right;
  const float rightOf = s.getMaxX() + m.left;
  const float leftAlign = s.getMinX() + m.left;
  const float centreX = s.getMidX() - size.width / 2;
  const float rightAlign = s.getMaxX() - size.width - m.right;
  const float topAlign = s.getMaxY() - size.height - m.top;
  const float centreY = s.getMidY() - size.height / 2;
  const float bottomAlign = s.getMinY() + m.bottom;
  switch (align) {
    case Align::LOCATION_ABOVE_LEFTALIGN: return {leftAlign, above};
    case Align::LOCATION_ABOVE_CENTER: return {centreX, above};
    case Align::LOCATION_ABOVE_RIGHTALIGN: return {rightAlign, above};
    case Align::LOCATION_LEFT_OF_TOPALIGN: return {leftOf, topAlign};
    case Align::LOCATION_LEFT_OF_CENTER: return {leftOf, centreY};
    case Align::LOCATION_LEFT_OF_BOTTOMALIGN: return {leftOf, bottomAlign};
    case Align::LOCATION_RIGHT_OF_TOPALIGN: return {rightOf, topAlign};
    case Align::LOCATION_RIGHT_OF_CENTER: return {rightOf, centreY};
    case Align::LOCATION_RIGHT_OF_BOTTOMALIGN: return {rightOf, bottomAlign};
    case Align::LOCATION_BELOW_LEFTALIGN: return {leftAlign, below};
    case Align::LOCATION_BELOW_CENTER: return {centreX, below};
    case Align::LOCATION_BELOW_RIGHTALIGN: return {rightAlign, below};
    default: return {};
  }
}

// Keeps child order, which sets the stacking order in linear layouts. The pointers are borrowed;
// no reference is taken.
std::vector<Widget*> widgetChildren(const Node& node) {
  std::vector<Widget*> widgets;
  for (Node* child : node.getChildren()) {
    if (auto* w = dynamic_cast<Widget*>(child)) widgets.push_back(w);
  }
  return widgets;
}

}  // namespace

Layout* Layout::create() {
  auto* layout = new Layout();
  if (!layout->init()) {
    delete layout;
    return nullptr;
  }
  layout->autorelease();
  return layout;
}

bool Layout::init() {
  if (!Widget::init()) return false;
  ignoreContentAdaptWithSize(false);
  setAnchorPoint(Vec2(0, 0));
  return true;
}

void Layout::setLayoutType(Type type) {
  // Setting the same type again does not cause a new pass.
  if (type == type_) return;
  type_ = type;
  dirty_ = true;
}

void Layout::setBackGroundImage(const std::string& name, TextureResType type) {
  background_.load(name, type);
}

void Layout::doLayoutIfDirty() {
  if (dirty_ || laidOutVersion_ != Node::sceneGraphVersion()) forceDoLayout();
}

// The parent goes before its children because its pass may resize a nested layout through a
// percent size; onSizeChanged() then marks that one dirty in time for its own visit.
void Layout::doLayoutOfTree(Node* root) {
  if (!root) return;
  if (auto* layout = dynamic_cast<Layout*>(root)) layout->doLayoutIfDirty();
  for (Node* child : root->getChildren()) doLayoutOfTree(child);
}

void Layout::forceDoLayout() {
  dirty_ = false;
  // Must come before placement, which measures the children's boxes. It runs for every type,
  // ABSOLUTE included.
  applyPercentSizes();
  switch (type_) {
    case Type::ABSOLUTE: break;
    case Type::VERTICAL: doLinearLayout(true); break;
    case Type::HORIZONTAL: doLinearLayout(false); break;
    case Type::RELATIVE: doRelativeLayout(); break;
  }
  // Children marked us dirty while being moved or resized; that is this pass's own doing.
  dirty_ = false;
  laidOutVersion_ = Node::sceneGraphVersion();
}

void Layout::applyPercentSizes() {
  const Size& size = getContentSize();
  for (Widget* child : widgetChildren(*this)) {
    if (child->getSizeType() != SizeType::PERCENT) continue;
    // The percent is a fraction: (0.5, 0.25) in a 400x200 layout gives 200x50.
    const Vec2& p = child->getSizePercent();
    child->setContentSize(Size(size.width * p.x, size.height * p.y));
  }
}

void Layout::doLinearLayout(bool vertical) {
  const Size& size = getContentSize();
  // The cursor is the edge where the next child's outer margin begins: the top for a vertical
  // stack, x = 0 for a horizontal one.
  float cursor = vertical ? size.height : 0.f;
  for (Widget* child : widgetChildren(*this)) {
    const LinearLayoutParameter* p = child->getLinearLayoutParameter();
    const Margin m = p ? p->getMargin() : Margin();
    const Gravity g = p ? p->getGravity() : Gravity::NONE;
    const Size box = child->getBoundingBox().size;
    Vec2 origin;
    if (vertical) {
      // In a layout 300 high, a child 50 high with top margin 10 and bottom margin 5 gets y = 240
      // and leaves the cursor at 235. Neighbouring margins add up rather than overlap, and nothing
      // stops the stack at y = 0.
      origin.y = cursor - m.top - box.height;
      if (g == Gravity::RIGHT)
        origin.x = size.width - box.width - m.right;
      else if (g == Gravity::CENTER_HORIZONTAL)
        origin.x = (size.width - box.width) / 2;
      else
        origin.x = m.left;
      cursor = origin.y - m.bottom;
    } else {
      origin.x = cursor + m.left;
      if (g == Gravity::BOTTOM)
        origin.y = m.bottom;
      else if (g == Gravity::CENTER_VERTICAL)
        origin.y = (size.height - box.height) / 2;
      else
        origin.y = size.height - box.height - m.top;
      cursor = origin.x + box.width + m.right;
    }
    moveBoxTo(child, origin);
  }
}

void Layout::doRelativeLayout() {
  const std::vector<Widget*> children = widgetChildren(*this);
  std::unordered_map<std::string, Widget*> byName;
  for (Widget* child : children) {
    const RelativeLayoutParameter* p = child->getRelativeLayoutParameter();
    // emplace() keeps the first entry, so when siblings share a relative name the earliest in
    // child order is the one found.
    if (p && !p->getRelativeName().empty()) byName.emplace(p->getRelativeName(), child);
  }

  // PENDING must stay the first enumerator: state[child] creates a missing entry as zero. PLACING
  // marks children still on the call stack, which ends the recursion when references form a loop.
  enum class State { PENDING, PLACING, DONE };
  std::unordered_map<Widget*, State> state;
  const Size& size = getContentSize();

  // Places `child` after the sibling it refers to, so chains resolve in any child order.
  std::function<void(Widget*)> place = [&](Widget* child) {
    State& st = state[child];
    if (st == State::DONE) return;
    const RelativeLayoutParameter* p = child->getRelativeLayoutParameter();
    if (st == State::PLACING) {
      log("UI", "layout: relative placement of \"%s\" loops; left where it is",
          p->getRelativeName().c_str());
      return;
    }
    st = State::PLACING;
    const Size box = child->getBoundingBox().size;
    const Align align = p->getAlign();
    if (!RelativeLayoutParameter::isLocationAlign(align)) {
      moveBoxTo(child, alignToParent(align, box, size, p->getMargin()));
    } else {
      auto it = byName.find(p->getRelativeToWidgetName());
      // A child naming itself is handled like an unknown name.
      if (it == byName.end() || it->second == child) {
        log("UI", "layout: no sibling named \"%s\"; child left where it is",
            p->getRelativeToWidgetName().c_str());
      } else {
        Widget* sibling = it->second;
        // Never null: byName holds only children that have a relative parameter.
        const RelativeLayoutParameter* sp = sibling->getRelativeLayoutParameter();
        // A sibling with alignment NONE is not moved, but others can still align to it where it
        // stands.
        if (sp->getAlign() != Align::NONE) place(sibling);
        // The sibling's box is read only after place() returned, so it reflects the sibling's new
        // position.
        moveBoxTo(child, alignToSibling(align, box, sibling->getBoundingBox(), p->getMargin()));
      }
    }
    state[child] = State::DONE;
  };

  for (Widget* child : children) {
    const RelativeLayoutParameter* p = child->getRelativeLayoutParameter();
    if (p && p->getAlign() != Align::NONE) place(child);
  }
}

void Layout::onEnter() {
  Widget::onEnter();
  doLayoutIfDirty();
}

void Layout::draw(Renderer& renderer, const AffineTransform& nodeToWorld, uint8_t opacity) {
  doLayoutIfDirty();
  const Size& size = getContentSize();
  const Rect content(0, 0, size.width, size.height);
  if (colorType_ == BackGroundColorType::SOLID) {
    const Color4B colour(backgroundColor_.r, backgroundColor_.g, backgroundColor_.b,
                         backgroundOpacity_);
    // The colour is pulled in only when a picture covers it; alone it fills the whole content
    // rectangle.
    renderer.fillRect(background_.empty() ? content : insideWholePixels(content, nodeToWorld), colour, nodeToWorld,
                      opacity);
  }
  if (background_.empty()) return;
  if (backgroundScale9_) {
    background_.drawNineSlice(renderer, backgroundInsets_, content, nodeToWorld, opacity,
                              getColor());
  } else {
    // A picture larger than the layout overhangs evenly: 120 wide in 100 starts at x = -10.
    const Size own = background_.getSize();
    const Rect centred((size.width - own.width) / 2, (size.height - own.height) / 2, own.width,
                       own.height);
    background_.draw(renderer, centred, nodeToWorld, opacity, getColor());
  }
}

}  // namespace ui
}  // namespace engine
