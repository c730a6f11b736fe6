// SimpleDragZoomLayer: a touch layer that makes any content node draggable and pinch-zoomable
// inside the visible screen area; a double tap zooms in to the maximum scale in 0.2 seconds.
//
// The layer lives inside its content (setZoomContent adds it as a child at z-order 99999) and
// sees every touch through an all-at-once listener at its own scene-graph priority.
// Scales: minimum = the smallest uniform scale at which the content covers the visible area,
// maximum = 3 × minimum. One finger drags (only while zoomed in beyond the minimum); two
// fingers pinch (scale by the ratio of their distance to the distance when the second began,
// move by the shift of their midpoint; a step that would leave the range is ignored). After
// every drag and pinch step the content is held inside the visible area: no empty space shows
// at the left or bottom, the right or top edge does not come inside the screen, and content
// smaller than the screen snaps back to the minimum scale. These limits take the content's
// anchor to be its lower-left corner.
// Double tap: two single-finger tap ends within kDoubleTapMilliseconds of the layer's clock,
// which counts the frame time the layer has spent on stage (so frames stepped by hand drive it).
// A touch that begins during the zoom stops the content's actions.
//
// Ownership: sharedInstance is one layer made on first use and never destroyed; create gives an
// autoreleased layer for a screen of its own. The content is not owned. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Layer.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Types.h"

namespace engine {
class Event;
class EventListenerTouchAllAtOnce;
class Node;
class Touch;
}  // namespace engine

class SimpleDragZoomLayer : public engine::Layer {
 public:
  // Longest time between two tap ends that still makes a double tap.
  static constexpr int64_t kDoubleTapMilliseconds = 300;

  static SimpleDragZoomLayer* sharedInstance();
  // An autoreleased layer, or null when initialisation fails.
  static SimpleDragZoomLayer* create();
  ~SimpleDragZoomLayer() override;

  bool init() override;
  void onEnter() override;

  // Makes `node` the content: this layer becomes its child (leaving a previous content first)
  // and the visible size and rectangle are taken now. A null node is refused with a log line.
  void setZoomContent(engine::Node* node);
  engine::Node* getZoomContent() const { return content; }

  // Both 1 while there is no content or its content size is empty.
  float getMinScaleOfContent() const;
  float getMaxScaleOfZooming() const;
  // Holds the content inside the visible area (see above); nothing before the layer entered.
  void applyFrameLimits();
  // The end of a double-tap zoom.
  void finishAnimated();
  bool isAnimating() const { return animating; }
  // The layer's clock for tap timing: milliseconds of frame time spent on stage.
  int64_t millisecondNow() const { return clockMilliseconds; }

  void onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
  void onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
  void onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
  // A cancelled touch is forgotten like an ended one, but never counts as a tap.
  void onTouchesCancelled(const std::vector<engine::Touch*>& touches, engine::Event* event) override;

 protected:
  SimpleDragZoomLayer() = default;

 private:
  void handleScrol(engine::Touch* touch);
  void handlePitchZoom();
  bool isListed(const engine::Touch* touch) const;
  void forget(engine::Touch* touch);
  // Registers the touch listener and starts the clock unless they still run (a clean-up of the
  // layer, when its content leaves for good, drops both).
  void attachInput();

  engine::Node* content = nullptr;
  engine::Size visibleSize;
  engine::Rect visibleRect;
  bool entered = false;
  bool animating = false;
  engine::Vec2 touchStartCentre;
  float touchStartDistance = 0.f;
  int64_t lastTapTime = 0;
  int tapPending = 0;
  std::vector<engine::Touch*> touches;  // retained while listed
  int64_t clockMilliseconds = 0;
  double clockRemainder = 0.0;  // seconds not yet counted as a whole millisecond
  engine::RefPtr<engine::EventListenerTouchAllAtOnce> listener;

  static SimpleDragZoomLayer* m_DragZoomManager;
};
