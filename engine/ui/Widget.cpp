/*
 * Turns dispatched touches into a pressed look, callbacks and clicks, and turns size or placement
 * changes into a dirty parent layout. A touch runs from the listener's handlers into the virtual
 * onTouch methods, which update the look, raise the widget's own callback and then offer the event
 * to ancestor widgets. Sizes pass through updateContentSizeFromContent(), which compares before it
 * changes anything. The touch listener is tied to touchEnabled_, and cleanup() drops it until the
 * widget enters the stage again.
 */
#include "engine/ui/Widget.h"

#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/ui/Layout.h"

namespace engine {
namespace ui {

namespace {

// Plain nodes in between are skipped, so a widget inside a bare Node still reaches the widget
// above it. The search starts at the parent and never returns the node itself.
Widget* nearestAncestorWidget(const Node* node) {
  for (Node* p = node->getParent(); p; p = p->getParent()) {
    if (auto* w = dynamic_cast<Widget*>(p)) return w;
  }
  return nullptr;
}

}  // namespace

Widget::Widget() = default;

Widget* Widget::create() {
  auto* widget = new Widget();
  if (!widget->init()) {
    delete widget;
    return nullptr;
  }
  widget->autorelease();
  return widget;
}

bool Widget::init() {
  if (!Node::init()) return false;
  Node::setAnchorPoint(Vec2(0.5f, 0.5f));
  return true;
}

// The listener's handlers capture a raw this, so the listener must be gone before the widget is.
Widget::~Widget() { dropTouchListener(); }

// --- touch ------------------------------------------------------------------------------------

void Widget::setTouchEnabled(bool enabled) {
  // Without this check a second enable would register another listener and overwrite the pointer
  // to the first, which could then no longer be removed.
  if (enabled == touchEnabled_) return;
  touchEnabled_ = enabled;
  if (enabled)
    registerTouchListener();
  else
    dropTouchListener();
}

void Widget::setSwallowTouches(bool swallow) {
  swallowTouches_ = swallow;
  if (listener_) listener_->setSwallowTouches(swallow);
}

void Widget::setTouchPriority(int fixedPriority) {
  if (fixedPriority == touchPriority_) return;
  touchPriority_ = fixedPriority;
  // The priority is handed over when the listener is added, so a live listener is replaced. With
  // touch disabled the value just waits for the next registration.
  if (touchEnabled_) {
    dropTouchListener();
    registerTouchListener();
  }
}

void Widget::registerTouchListener() {
  auto* l = EventListenerTouchOneByOne::create();
  l->setSwallowTouches(swallowTouches_);
  // The widget is retained around each handler: a click may remove it (or its dialog) from the
  // scene, and the handler still runs code on it after the user callback returns.
  l->onTouchBegan = [this](Touch* t, Event* e) {
    RefPtr<Widget> keep(this);
    return onTouchBegan(t, e);
  };
  l->onTouchMoved = [this](Touch* t, Event* e) {
    RefPtr<Widget> keep(this);
    onTouchMoved(t, e);
  };
  l->onTouchEnded = [this](Touch* t, Event* e) {
    RefPtr<Widget> keep(this);
    onTouchEnded(t, e);
  };
  l->onTouchCancelled = [this](Touch* t, Event* e) {
    RefPtr<Widget> keep(this);
    onTouchCancelled(t, e);
  };
  // This is the widget's own reference: listener_ stays valid even if the dispatcher lets go of
  // the listener first. dropTouchListener() gives it back.
  l->retain();
  listener_ = l;
  EventDispatcher* dispatcher = Stage::getInstance()->getEventDispatcher();
  if (touchPriority_ != 0)
    dispatcher->addEventListenerWithFixedPriority(l, touchPriority_);
  else
    dispatcher->addEventListenerWithSceneGraphPriority(l, this);
}

void Widget::dropTouchListener() {
  if (!listener_) return;
  EventListenerTouchOneByOne* l = listener_;
  // Cleared before the calls below, so a repeated call, such as the destructor's after cleanup(),
  // returns at once. The release comes last because l is still used until then.
  listener_ = nullptr;
  if (l->isRegistered()) Stage::getInstance()->getEventDispatcher()->removeEventListener(l);
  l->release();
}

void Widget::onEnter() {
  Node::onEnter();
  // cleanup() drops the listener; a widget that is put back on stage is touchable again.
  if (touchEnabled_ && !listener_) registerTouchListener();
}

void Widget::cleanup() {
  Node::cleanup();
  // A fixed-priority listener is not tied to the node, so the dispatcher would keep it.
  dropTouchListener();
}

bool Widget::isVisibleOnStage() const {
  if (!isRunning()) return false;
  for (const Node* n = this; n; n = n->getParent()) {
    if (!n->isVisible()) return false;
  }
  return true;
}

bool Widget::hitTest(const Vec2& worldPoint) const {
  std::vector<Layout*> layouts;
  for (Node* p = getParent(); p; p = p->getParent()) {
    if (auto* layout = dynamic_cast<Layout*>(p)) layouts.push_back(layout);
  }
  // The list was gathered from the inside out, so walking it backwards lays out the outermost
  // layout first. An outer pass can resize an inner layout, which marks that one dirty in time for
  // its own turn.
  for (auto it = layouts.rbegin(); it != layouts.rend(); ++it) (*it)->doLayoutIfDirty();

  // A collapsed widget (scale 0 somewhere up the tree) covers no point; its transform inverts
  // to the identity, which would put it at the world origin.
  const AffineTransform toWorld = getNodeToWorldTransform();
  if (!toWorld.isInvertible()) return false;
  // Testing in local space lets rotation and scale drop out. For an unrotated 100 x 40 widget at
  // scale 2 with its corner at world (10, 10), the point (110, 50) becomes (50, 20) and hits.
  const Vec2 local = toWorld.invert().apply(worldPoint);
  const Size& size = getContentSize();
  return Rect(0, 0, size.width, size.height).containsPoint(local);
}

bool Widget::onTouchBegan(Touch* touch, Event* /*event*/) {
  // The flags are checked before the hit test, which may have to lay out ancestors. Returning
  // false leaves the touch unclaimed, with no callback raised.
  if (!enabled_ || !touchEnabled_ || !isVisibleOnStage()) return false;
  if (!hitTest(touch->getLocation())) return false;
  setHighlighted(true);
  raiseTouchEvent(TouchEventType::BEGAN);
  propagate(TouchEventType::BEGAN, touch);
  return true;
}

void Widget::onTouchMoved(Touch* touch, Event* /*event*/) {
  // Sliding off the widget clears the pressed look and sliding back restores it; MOVED is raised
  // either way.
  setHighlighted(hitTest(touch->getLocation()));
  raiseTouchEvent(TouchEventType::MOVED);
  propagate(TouchEventType::MOVED, touch);
}

void Widget::onTouchEnded(Touch* touch, Event* /*event*/) {
  // Tested before any callback runs, since a callback may move or resize the widget. enabled_ is
  // read afterwards, so a touch callback that disables the widget on ENDED also suppresses the
  // click.
  const bool inside = hitTest(touch->getLocation());
  setHighlighted(false);
  raiseTouchEvent(TouchEventType::ENDED);
  propagate(TouchEventType::ENDED, touch);
  if (inside && enabled_) {
    ClickCallback callback = clickCallback_;  // the callback may replace itself
    if (callback) callback(this);
  }
}

void Widget::onTouchCancelled(Touch* touch, Event* /*event*/) {
  setHighlighted(false);
  raiseTouchEvent(TouchEventType::CANCELED);
  propagate(TouchEventType::CANCELED, touch);
}

// The sender is passed on unchanged, so an override several levels up still learns which widget
// was touched. Each ancestor's own flag decides whether the event climbs further.
void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
  if (!propagateTouchEvents_) return;
  if (Widget* parent = nearestAncestorWidget(this)) parent->interceptTouchEvent(type, sender, touch);
}

void Widget::propagate(TouchEventType type, Touch* touch) {
  if (!propagateTouchEvents_) return;
  if (Widget* parent = nearestAncestorWidget(this)) parent->interceptTouchEvent(type, this, touch);
}

void Widget::raiseTouchEvent(TouchEventType type) {
  // Running a copy keeps the function alive if the callback replaces the touch listener.
  TouchCallback callback = touchCallback_;
  if (callback) callback(this, type);
}

// --- state ------------------------------------------------------------------------------------

Widget::Look Widget::currentLook() const {
  // Not being bright outranks the highlight.
  if (!bright_) return Look::DISABLED;
  return highlighted_ ? Look::PRESSED : Look::NORMAL;
}

void Widget::setEnabled(bool enabled) {
  enabled_ = enabled;
  // Written directly so that going from pressed to disabled notifies once, through setBright(),
  // and not also for a passing NORMAL look.
  if (!enabled) highlighted_ = false;
  setBright(enabled);
}

void Widget::setBright(bool bright) {
  if (bright == bright_) return;
  bright_ = bright;
  onPressStateChanged();
}

void Widget::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  const Look before = currentLook();
  highlighted_ = highlighted;
  // While the widget is not bright the look is DISABLED before and after, so the hook stays quiet,
  // but the flag is kept and shows once the widget is bright again.
  if (currentLook() != before) onPressStateChanged();
}

// --- size -------------------------------------------------------------------------------------

void Widget::setContentSize(const Size& size) {
  customSize_ = size;
  hasCustomSize_ = true;
  updateContentSizeFromContent();
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
  ignoreSize_ = ignore;
  updateContentSizeFromContent();
}

Size Widget::getCustomSize() const { return hasCustomSize_ ? customSize_ : getNaturalSize(); }

void Widget::updateContentSizeFromContent() {
  // With adaptation on, a natural size of 80 x 30 wins over a custom 200 x 50; turning adaptation
  // off then brings out the 200 x 50.
  const Size size = ignoreSize_ ? getNaturalSize() : getCustomSize();
  // An unchanged size stops here, so it neither calls the hook nor marks the parent dirty.
  // Otherwise the node's size is set first, so onSizeChanged() already sees the new value.
  if (size == getContentSize()) return;
  Node::setContentSize(size);
  onSizeChanged();
  markParentLayoutDirty();
}

void Widget::setAnchorPoint(const Vec2& anchor) {
  if (anchor == getAnchorPoint()) return;
  Node::setAnchorPoint(anchor);
  markParentLayoutDirty();
}

void Widget::setSizeType(SizeType type) {
  sizeType_ = type;
  markParentLayoutDirty();
}

void Widget::setSizePercent(const Vec2& percent) {
  sizePercent_ = percent;
  markParentLayoutDirty();
}

void Widget::markParentLayoutDirty() const {
  // Only the direct parent counts: a plain node between widget and layout means nothing is marked.
  if (auto* layout = dynamic_cast<Layout*>(getParent())) layout->requestDoLayout();
}

// --- layout parameters ------------------------------------------------------------------------

void Widget::setLayoutParameter(LayoutParameter* parameter) {
  if (!parameter) {
    log("UI", "setLayoutParameter: null parameter refused");
    return;
  }
  LayoutParameter* copy = parameter->clone();
  // The casts rely on getLayoutType() matching the real class. Whatever is not LINEAR is taken as
  // relative, so a third kind would need its own branch. The slot of the other kind stays
  // untouched.
  if (copy->getLayoutType() == LayoutParameter::Type::LINEAR)
    linear_.reset(static_cast<LinearLayoutParameter*>(copy));
  else
    relative_.reset(static_cast<RelativeLayoutParameter*>(copy));
  copy->release();  // the RefPtr holds it now
  markParentLayoutDirty();
}

void Widget::removeLayoutParameters() {
  linear_.reset();
  relative_.reset();
  markParentLayoutDirty();
}

}  // namespace ui
}  // namespace engine
