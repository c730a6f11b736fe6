// Widget: the base of the UI widgets (Button, ImageView, Text, Layout). It adds to Node a touch
// model (hit test, pressed look, click), an enabled/bright state, a content size that can follow
// the widget's content, and a layout parameter read by the parent Layout.
//
// Touches. setTouchEnabled(true) registers a one-by-one listener for this widget: with the
// widget's scene-graph priority by default, or with a fixed priority after setTouchPriority(p)
// (p != 0; lower runs first, after every scene-graph listener when p > 0). The listener calls
// the virtual onTouchBegan/Moved/Ended/Cancelled. The default onTouchBegan claims a touch when
// the widget is enabled, running, visible (with all its ancestors) and the touch hits its
// content rectangle; while the touch is down the widget looks pressed when the touch is over it;
// a claimed touch that ends over the widget raises the click. The touch event listener sees
// BEGAN, MOVED, ENDED or CANCELED for every claimed touch; on a click it runs before the click
// listener.
//
// Content size. With content adaptation on (ignoreContentAdaptWithSize(true)), the content size
// is the natural size of the content (the image's size, the text's measured size) and a size set
// with setContentSize is kept aside; with it off, the size set by setContentSize is used (the
// natural size until one is set). Base widgets and layouts start with adaptation off; Button,
// ImageView and Text with it on.
//
// Widgets are anchored at their centre (0.5, 0.5), layouts at their bottom-left corner.
//
// Lifetime: listeners run with the widget retained, so a click handler may remove the widget
// (or its whole dialog) from the scene.
#pragma once

#include <functional>

#include "engine/base/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/ui/LinearLayoutParameter.h"
#include "engine/ui/RelativeLayoutParameter.h"

namespace engine {

class Event;
class EventListenerTouchOneByOne;

namespace ui {

class Widget : public Node {
 public:
  // Where a widget's images come from: LOCAL = image files found through the search paths,
  // PLIST = frames of the sprite-frame cache.
  enum class TextureResType { LOCAL = 0, PLIST = 1 };
  enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };

  using ClickCallback = std::function<void(Ref* sender)>;
  using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;

  // An autoreleased widget, or null when init() fails.
  static Widget* create();
  bool init() override;
  ~Widget() override;
  const char* typeName() const override { return "Widget"; }

  // --- touch ----------------------------------------------------------------------------------
  void setTouchEnabled(bool enabled);
  bool isTouchEnabled() const { return touchEnabled_; }
  // A claimed touch is hidden from later listeners. On by default.
  void setSwallowTouches(bool swallow);
  bool isSwallowTouches() const { return swallowTouches_; }
  // 0 (the default) = scene-graph priority; any other value = that fixed priority.
  void setTouchPriority(int fixedPriority);
  int getTouchPriority() const { return touchPriority_; }
  // When on (the default), this widget's touch events are also offered to the nearest ancestor
  // widget through interceptTouchEvent.
  void setPropagateTouchEvents(bool propagate) { propagateTouchEvents_ = propagate; }
  bool isPropagateTouchEvents() const { return propagateTouchEvents_; }

  // True when `worldPoint` (design units, scene space) lies in the content rectangle (0, 0, w, h)
  // of this widget, edges included. Lays out dirty ancestor layouts first so a touch that comes
  // before the first frame sees final positions. A widget scaled to nothing is hit nowhere.
  virtual bool hitTest(const Vec2& worldPoint) const;

  // Replaced as a whole; an empty function removes the listener.
  void addClickEventListener(ClickCallback callback) { clickCallback_ = std::move(callback); }
  void addTouchEventListener(TouchCallback callback) { touchCallback_ = std::move(callback); }

  virtual bool onTouchBegan(Touch* touch, Event* event);
  virtual void onTouchMoved(Touch* touch, Event* event);
  virtual void onTouchEnded(Touch* touch, Event* event);
  virtual void onTouchCancelled(Touch* touch, Event* event);

  // Called on the nearest ancestor widget for touch events of a propagating descendant. The
  // default passes the event further up when this widget propagates too.
  virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);

  // --- state ----------------------------------------------------------------------------------
  // A disabled widget claims no touch. Enabling or disabling also makes the widget bright or
  // not, as a greyed-out look usually goes with it; setBright can change the look alone.
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  void setBright(bool bright);
  bool isBright() const { return bright_; }
  // The pressed look; only shown while bright.
  void setHighlighted(bool highlighted);
  bool isHighlighted() const { return highlighted_; }

  // --- size -----------------------------------------------------------------------------------
  void setContentSize(const Size& size) override;
  void ignoreContentAdaptWithSize(bool ignore);
  bool isIgnoreContentAdaptWithSize() const { return ignoreSize_; }
  // The last size given to setContentSize (the natural size until then).
  Size getCustomSize() const;
  // The size of the content itself; zero for a bare widget.
  virtual Size getNaturalSize() const { return Size(); }

  void setAnchorPoint(const Vec2& anchor) override;

  // PERCENT: a parent Layout sizes this widget to the given fractions of its own content size
  // at each layout pass. ABSOLUTE (the default): the widget keeps the size it is given.
  enum class SizeType { ABSOLUTE, PERCENT };
  void setSizeType(SizeType type);
  SizeType getSizeType() const { return sizeType_; }
  void setSizePercent(const Vec2& percent);
  const Vec2& getSizePercent() const { return sizePercent_; }

  // --- layout ---------------------------------------------------------------------------------
  // The parameter the parent Layout reads; the widget keeps a copy (null is refused with a log
  // line). A relative Layout reads the relative parameter, a linear one the linear parameter; a
  // widget may carry one of each, and setting a kind again replaces that kind.
  void setLayoutParameter(LayoutParameter* parameter);
  // Null when none of that kind was set.
  const LinearLayoutParameter* getLinearLayoutParameter() const { return linear_.get(); }
  const RelativeLayoutParameter* getRelativeLayoutParameter() const { return relative_.get(); }
  void removeLayoutParameters();

  void onEnter() override;
  void cleanup() override;

 protected:
  Widget();

  // The look changed between normal, pressed and disabled.
  virtual void onPressStateChanged() {}
  // The content size changed.
  virtual void onSizeChanged() {}
  // The natural size changed (a new image, a new text): recompute the content size.
  void updateContentSizeFromContent();
  // Tells the parent layout (if any) that this widget's size or placement inputs changed.
  void markParentLayoutDirty() const;

  // What the look should be now.
  enum class Look { NORMAL, PRESSED, DISABLED };
  Look currentLook() const;

 private:
  void registerTouchListener();
  void dropTouchListener();
  bool isVisibleOnStage() const;
  void propagate(TouchEventType type, Touch* touch);
  void raiseTouchEvent(TouchEventType type);

  bool touchEnabled_ = false;
  bool swallowTouches_ = true;
  bool propagateTouchEvents_ = true;
  int touchPriority_ = 0;
  EventListenerTouchOneByOne* listener_ = nullptr;  // retained while registered
  ClickCallback clickCallback_;
  TouchCallback touchCallback_;

  bool enabled_ = true;
  bool bright_ = true;
  bool highlighted_ = false;

  bool ignoreSize_ = false;
  bool hasCustomSize_ = false;
  Size customSize_;
  SizeType sizeType_ = SizeType::ABSOLUTE;
  Vec2 sizePercent_;

  RefPtr<LinearLayoutParameter> linear_;
  RefPtr<RelativeLayoutParameter> relative_;
};

}  // namespace ui
}  // namespace engine
