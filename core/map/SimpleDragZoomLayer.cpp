/*
 * Attaches itself as a child to a content node and turns touches into panning, two-finger zooming
 * and a double-tap zoom of that node. setZoomContent has to supply the content before touches have
 * any effect, and the layer must have entered the scene before pinching or the frame limits work.
 * Touches that begin are retained in a shared list, whose length decides whether a move pans or
 * zooms and whether a lifted finger counts as a tap. Pan and pinch steps end in applyFrameLimits,
 * which pulls the content back over the visible area. Input and a millisecond clock are set up
 * again whenever they are found missing.
 */
#include "core/map/SimpleDragZoomLayer.h"

#include <algorithm>

#include "core/map/AnimateZoom.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/base/WeakPtr.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchAllAtOnce.h"
#include "engine/events/Touch.h"

using engine::Vec2;

namespace {

// Puts the layer in front of the content's other children, which matters because its listener
// takes its priority from the scene graph.
constexpr int kLayerZOrder = 99999;
constexpr float kDoubleTapZoomSeconds = 0.2f;
const char* const kClockKey = "drag_zoom_clock";

}  // namespace

SimpleDragZoomLayer* SimpleDragZoomLayer::m_DragZoomManager = nullptr;

// The shared layer is not autoreleased: the static pointer keeps the reference from `new`, so the
// layer survives being removed from a content. A failed init stores nothing, and the next call
// tries again.
SimpleDragZoomLayer* SimpleDragZoomLayer::sharedInstance() {
  if (!m_DragZoomManager) {
    auto* layer = new SimpleDragZoomLayer;
    if (!layer->init()) {
      layer->release();
      return nullptr;
    }
    m_DragZoomManager = layer;
  }
  return m_DragZoomManager;
}

SimpleDragZoomLayer* SimpleDragZoomLayer::create() {
  auto* layer = new SimpleDragZoomLayer;
  if (!layer->init()) {
    layer->release();
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

SimpleDragZoomLayer::~SimpleDragZoomLayer() {
  // Balances the retain made when each touch was listed.
  for (engine::Touch* touch : touches) touch->release();
  touches.clear();
}

bool SimpleDragZoomLayer::init() {
  if (!Layer::init()) return false;
  attachInput();
  return true;
}

// Called from init, onEnter and setZoomContent. Listener and clock are checked separately, so
// repeated calls add no duplicates, and whichever a removal with clean-up dropped is restored.
void SimpleDragZoomLayer::attachInput() {
  if (!listener || !listener->isRegistered()) {
    listener = engine::EventListenerTouchAllAtOnce::create();
    listener->onTouchesBegan = [this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesBegan(t, e); };
    listener->onTouchesMoved = [this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesMoved(t, e); };
    listener->onTouchesEnded = [this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesEnded(t, e); };
    listener->onTouchesCancelled = [this](const std::vector<engine::Touch*>& t, engine::Event* e) {
      onTouchesCancelled(t, e);
    };
    engine::Stage::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener.get(), this);
  }
  if (!isScheduled(kClockKey)) {
    schedule(
        [this](float dt) {
          clockRemainder += dt;
          // Only whole milliseconds are counted and the fraction is carried over, so short frames
          // lose no time. Two frames of 16.7 ms count 16 and then 17, with 0.4 ms left. Without
          // the remainder they would count 32.
          const int64_t whole = static_cast<int64_t>(clockRemainder * 1000.0);
          clockMilliseconds += whole;
          clockRemainder -= static_cast<double>(whole) / 1000.0;
        },
        0.f, kClockKey);
  }
}

void SimpleDragZoomLayer::onEnter() {
  // applyFrameLimits and handlePitchZoom do nothing until this is set.
  entered = true;
  attachInput();
  Layer::onEnter();
}

// A null node leaves the previous content in place. Passing the present content again skips the
// move but still refreshes the visible area, which the scale and edge limits read from here on.
void SimpleDragZoomLayer::setZoomContent(engine::Node* node) {
  if (!node) {
    engine::log("main", "DRAGZOOM: no content node");
    return;
  }
  // Kept alive across the move: a content may hold the last reference to the layer.
  retain();
  // Removed without clean-up, so the listener and the clock survive the change of parent.
  if (getParent() && getParent() != node) removeFromParentAndCleanup(false);
  content = node;
  if (getParent() != node) node->addChild(this, kLayerZOrder);
  engine::Stage* stage = engine::Stage::getInstance();
  visibleSize = stage->getVisibleSize();
  visibleRect = engine::Rect(stage->getVisibleOrigin(), visibleSize);
  attachInput();
  release();
}

float SimpleDragZoomLayer::getMinScaleOfContent() const {
  if (!content) return 1.f;
  const engine::Size& cs = content->getContentSize();
  if (cs.width <= 0.f || cs.height <= 0.f) return 1.f;
  // The larger ratio is needed to cover both directions. A visible area of 1000 x 600 and a
  // content of 2000 x 1000 give 0.5 and 0.6. At 0.6 the content measures 1200 x 600, while 0.5
  // would leave 100 of the height bare.
  return std::max(visibleSize.width / cs.width, visibleSize.height / cs.height);
}

float SimpleDragZoomLayer::getMaxScaleOfZooming() const {
  if (!content) return 1.f;
  return 3.f * getMinScaleOfContent();
}

// Treats the content's position as its lower-left corner. With a visible area from 0 to 1000, a
// content 1200 wide at x -300 ends at 900, so x becomes 1000 - 1200 = -200.
void SimpleDragZoomLayer::applyFrameLimits() {
  if (!entered || !content) return;
  const engine::Size& cs = content->getContentSize();
  const float scale = content->getScale();
  const float w = cs.width * scale;
  const float h = cs.height * scale;
  float x = content->getPositionX();
  float y = content->getPositionY();
  if (x > 0.f) x = visibleRect.getMinX();
  if (x + w < visibleRect.getMaxX()) x = visibleRect.getMaxX() - w;
  if (y > 0.f) y = visibleRect.getMinY();
  if (y + h < visibleRect.getMaxY()) y = visibleRect.getMaxY() - h;
  // A content narrower than the visible area is raised to the minimum scale and set to the left
  // edge, replacing the x found above. The height is treated likewise.
  if (w < visibleSize.width) {
    content->setScale(getMinScaleOfContent());
    x = visibleRect.getMinX();
  }
  if (h < visibleSize.height) {
    content->setScale(getMinScaleOfContent());
    y = visibleRect.getMinY();
  }
  content->setPosition(x, y);
}

void SimpleDragZoomLayer::finishAnimated() { animating = false; }

bool SimpleDragZoomLayer::isListed(const engine::Touch* touch) const {
  return std::find(touches.begin(), touches.end(), touch) != touches.end();
}

// Drops the list's reference together with the entry. A touch that was not listed, such as one
// begun before there was a content, is ignored and not released.
void SimpleDragZoomLayer::forget(engine::Touch* touch) {
  auto listed = std::find(touches.begin(), touches.end(), touch);
  if (listed == touches.end()) return;
  touches.erase(listed);
  touch->release();
}

void SimpleDragZoomLayer::onTouchesBegan(const std::vector<engine::Touch*>& began, engine::Event*) {
  if (!content) return;
  for (engine::Touch* touch : began) {
    if (!isListed(touch)) {
      touches.push_back(touch);
      touch->retain();
    }
    // A finger put down during the double-tap zoom stops it, along with any other action running
    // on the content.
    if (animating) content->stopAllActions();
    // The starting pair is measured in the content's own space. A third finger matches neither
    // branch, so the values of the first two stay.
    if (touches.size() == 2) {
      const Vec2 p0 = content->convertToNodeSpace(touches[0]->getLocation());
      const Vec2 p1 = content->convertToNodeSpace(touches[1]->getLocation());
      touchStartCentre = (p0 + p1) / 2.f;
      touchStartDistance = p0.distance(p1);
    } else if (touches.size() == 1) {
      touchStartCentre = convertTouchToNodeSpace(touch);
      touchStartDistance = 0.f;
    }
    // Forgets a first tap that is too old, so this touch can count as a new first tap. Otherwise
    // its release would only clear the old one.
    if (tapPending == 1 && millisecondNow() - lastTapTime > kDoubleTapMilliseconds) tapPending = 0;
  }
}

void SimpleDragZoomLayer::onTouchesMoved(const std::vector<engine::Touch*>& moved, engine::Event*) {
  if (!content) return;
  for (engine::Touch* touch : moved) {
    if (!isListed(touch)) continue;
    if (touches.size() == 1)
      handleScrol(touch);
    else
      handlePitchZoom();
  }
}

void SimpleDragZoomLayer::handleScrol(engine::Touch* touch) {
  // At the minimum scale a finger does not move the content; only the limits are applied.
  if (content->getScale() > getMinScaleOfContent()) {
    // Touch locations are already in world (design) coordinates.
    const Vec2 now = touch->getLocation();
    const Vec2 before = touch->getPreviousLocation();
    content->setPosition(content->getPosition() + (now - before));
  }
  applyFrameLimits();
}

// The layer is a child of the content, so distances in its space shrink as the content grows.
// Fingers 200 apart at scale 1 that spread to 300 give a ratio of 1.5. Once that scale is set they
// measure 200 again and the ratio returns to 1. The starting distance therefore stays fixed, and a
// second call for the same event adds no further zoom.
void SimpleDragZoomLayer::handlePitchZoom() {
  if (!entered || touches.size() < 2) return;
  const Vec2 p0 = convertTouchToNodeSpace(touches[0]);
  const Vec2 p1 = convertTouchToNodeSpace(touches[1]);
  // Two fingers that began on one point give no ratio to scale by.
  if (touchStartDistance > 0.f) {
    const float candidate = content->getScale() * (p0.distance(p1) / touchStartDistance);
    // A candidate outside the range is dropped, not clamped. With limits 0.6 and 1.8, going from
    // 1.7 by 1.1 gives 1.87, so scale and position both stay.
    if (candidate >= getMinScaleOfContent() && candidate <= getMaxScaleOfZooming()) {
      content->setScale(candidate);
      content->setPosition(content->getPosition() + ((p0 + p1) / 2.f - touchStartCentre));
    }
  }
  applyFrameLimits();
}

void SimpleDragZoomLayer::onTouchesEnded(const std::vector<engine::Touch*>& ended, engine::Event*) {
  for (engine::Touch* touch : ended) {
    // The lifted finger is still listed here because forget runs at the end of the pass. Of two
    // fingers, the first one lifted sees a size of 2 and is no tap, and the second sees 1 and is.
    if (content && touches.size() == 1) {
      const int64_t now = millisecondNow();
      if (tapPending == 0) {
        lastTapTime = now;
        tapPending = 1;
      } else {
        // The time runs from the first release to the second. A second release that comes too late
        // starts no zoom and clears the pending tap without becoming a first tap itself.
        if (now - lastTapTime <= kDoubleTapMilliseconds) {
          animating = true;
          engine::Stage* stage = engine::Stage::getInstance();
          const Vec2 screenCentre = stage->getVisibleOrigin() +
                                    Vec2(visibleSize.width / 2.f, visibleSize.height / 2.f);
          AnimateZoom* zoom = AnimateZoom::create(kDoubleTapZoomSeconds, getMaxScaleOfZooming(), screenCentre,
                                                  touch->getLocation(), content, this,
                                                  &SimpleDragZoomLayer::applyFrameLimits);
          // The zoom runs on the content, which may outlive this layer.
          engine::WeakPtr<SimpleDragZoomLayer> self(this);
          auto* finish = engine::CallFunc::create([self] {
            if (SimpleDragZoomLayer* layer = self.get()) layer->finishAnimated();
          });
          // The flag is cleared only after the zoom has run its course. The null ends the argument
          // list.
          content->runAction(engine::Sequence::create(zoom, finish, nullptr));
        }
        tapPending = 0;
      }
    }
    forget(touch);
  }
}

void SimpleDragZoomLayer::onTouchesCancelled(const std::vector<engine::Touch*>& cancelled, engine::Event*) {
  // A cancelled touch leaves the list without being counted as a tap.
  for (engine::Touch* touch : cancelled) forget(touch);
}
