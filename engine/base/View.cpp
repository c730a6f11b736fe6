/*
 * Converts between frame pixels and design units, and tracks the fingers that are down. Changes to
 * the frame size, design size or policy end in updateScale, whose two factors feed the visible
 * area, the viewport and both point conversions. Host touch calls look fingers up by host id in
 * touches_, convert positions with frameToDesign and send one event per phase through the stage's
 * dispatcher. The map owns a reference to each tracked Touch; removing an entry hands that
 * reference to the code that must release it.
 */
#include "engine/base/View.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventTouch.h"
#include "engine/events/Touch.h"

namespace engine {
namespace {
constexpr float kDefaultWidth = 414.f;
constexpr float kDefaultHeight = 736.f;

// Both sizes act as divisors, here or through the scale, so zero must be kept out along with NaN
// and infinity.
bool validSize(float w, float h) { return std::isfinite(w) && std::isfinite(h) && w > 0.f && h > 0.f; }

// A NaN or infinite host position would spread into every node a handler moves by it.
bool finitePoint(float x, float y) { return std::isfinite(x) && std::isfinite(y); }
}  // namespace

View::View() { reset(); }

View::~View() {
  for (auto& entry : touches_) entry.second->release();
}

void View::reset() {
  // Touches are dropped without a CANCELLED event, unlike in cancelAllTouches. nextTouchId_ keeps
  // counting, so ids are not reused after a reset.
  for (auto& entry : touches_) entry.second->release();
  touches_.clear();
  frameSize_ = Size(kDefaultWidth, kDefaultHeight);
  designSize_ = Size(kDefaultWidth, kDefaultHeight);
  policy_ = ResolutionPolicy::NO_BORDER;
  contentScaleFactor_ = 1.f;
  updateScale();
}

void View::setFrameSize(float width, float height) {
  // A refused size leaves the previous size and scale in force.
  if (!validSize(width, height)) {
    log("View", "frame size %gx%g refused", width, height);
    return;
  }
  frameSize_ = Size(width, height);
  updateScale();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
  if (!validSize(width, height)) {
    log("View", "design resolution %gx%g refused", width, height);
    return;
  }
  designSize_ = Size(width, height);
  policy_ = policy;
  updateScale();
}

void View::updateScale() {
  // For an 800x600 frame and a 400x400 design, sx is 2 and sy is 1.5: NO_BORDER takes 2, SHOW_ALL
  // takes 1.5, and EXACT_FIT keeps both.
  float sx = frameSize_.width / designSize_.width;
  float sy = frameSize_.height / designSize_.height;
  switch (policy_) {
    case ResolutionPolicy::EXACT_FIT: scaleX_ = sx; scaleY_ = sy; break;
    case ResolutionPolicy::NO_BORDER: scaleX_ = scaleY_ = std::max(sx, sy); break;
    case ResolutionPolicy::SHOW_ALL: scaleX_ = scaleY_ = std::min(sx, sy); break;
  }
}

Size View::getVisibleSize() const {
  if (policy_ != ResolutionPolicy::NO_BORDER) return designSize_;
  // In that 800x600 example the scale of 2 leaves 400x300 design units visible, with the origin at
  // (0, 50): 50 units are cut off at the bottom and 50 at the top.
  return Size(frameSize_.width / scaleX_, frameSize_.height / scaleY_);
}

Vec2 View::getVisibleOrigin() const {
  if (policy_ != ResolutionPolicy::NO_BORDER) return Vec2();
  Size visible = getVisibleSize();
  return Vec2((designSize_.width - visible.width) / 2, (designSize_.height - visible.height) / 2);
}

Rect View::getViewportRect() const {
  float w = designSize_.width * scaleX_;
  float h = designSize_.height * scaleY_;
  // A negative origin means the design overflows the frame, a positive one means bars. In the same
  // example NO_BORDER gives 800x800 at (0, -100), and SHOW_ALL gives 600x600 at (100, 0).
  return Rect((frameSize_.width - w) / 2, (frameSize_.height - h) / 2, w, h);
}

void View::setContentScaleFactor(float factor) {
  if (!(std::isfinite(factor) && factor > 0.f)) {
    log("View", "content scale factor %g refused", factor);
    return;
  }
  contentScaleFactor_ = factor;
}

Vec2 View::frameToDesign(const Vec2& p) const {
  Rect viewport = getViewportRect();
  // y is flipped first, because the viewport origin is measured from the bottom. In the NO_BORDER
  // example the frame's top-left pixel (0, 0) becomes (0, (600 + 100) / 2) = (0, 350), the top of
  // the visible area.
  return Vec2((p.x - viewport.origin.x) / scaleX_, (frameSize_.height - p.y - viewport.origin.y) / scaleY_);
}

Vec2 View::designToFrame(const Vec2& p) const {
  Rect viewport = getViewportRect();
  // Exact reverse of frameToDesign: scale, shift by the viewport, then flip y.
  return Vec2(p.x * scaleX_ + viewport.origin.x, frameSize_.height - (p.y * scaleY_ + viewport.origin.y));
}

void View::handleTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]) {
  if (count <= 0 || !ids || !xs || !ys) return;
  std::vector<Touch*> stale;
  std::vector<Touch*> began;
  for (int i = 0; i < count; ++i) {
    auto it = touches_.find(ids[i]);
    if (it != touches_.end()) {
      // An id repeated within this call is one finger reported twice: the first report stands
      // (cancelling it would free a touch this call is about to dispatch).
      if (std::find(began.begin(), began.end(), it->second) != began.end()) continue;
      // The host lost the end of this finger; close it before the new press.
      stale.push_back(it->second);
      // The map's reference passes to `stale`. Erasing before the limit check frees the slot, so a
      // finger pressed again still fits when ten are down; the old touch is closed even if the new
      // position is refused.
      touches_.erase(it);
    }
    if (touches_.size() >= static_cast<size_t>(MAX_TOUCHES) || !finitePoint(xs[i], ys[i])) continue;
    // Touch ids come from a growing counter, not from the host, whose ids may repeat from one
    // press to the next.
    auto* touch = new Touch(nextTouchId_++, frameToDesign(Vec2(xs[i], ys[i])));
    touches_[ids[i]] = touch;
    began.push_back(touch);
  }
  EventDispatcher* dispatcher = Stage::getInstance()->getEventDispatcher();
  // The cancellation goes out before the new press, so listeners see the old touch end before its
  // replacement begins.
  if (!stale.empty()) {
    EventTouch cancel(EventTouch::EventCode::CANCELLED, stale);
    dispatcher->dispatchTouchEvent(&cancel);
    for (Touch* t : stale) t->release();
  }
  if (began.empty()) return;
  // Hold the touches for the dispatch: a handler may cancel everything (cancelAllTouches).
  for (Touch* t : began) t->retain();
  EventTouch event(EventTouch::EventCode::BEGAN, began);
  dispatcher->dispatchTouchEvent(&event);
  for (Touch* t : began) t->release();
}

void View::handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]) {
  if (count <= 0 || !ids || !xs || !ys) return;
  std::vector<Touch*> moved;
  for (int i = 0; i < count; ++i) {
    auto it = touches_.find(ids[i]);
    if (it == touches_.end() || !finitePoint(xs[i], ys[i])) continue;
    it->second->setLocation(frameToDesign(Vec2(xs[i], ys[i])));
    // An id repeated in one call is listed once and ends up at its last finite position, whereas a
    // repeated begin keeps the first.
    if (std::find(moved.begin(), moved.end(), it->second) == moved.end()) moved.push_back(it->second);
  }
  if (moved.empty()) return;
  // A handler may end or cancel these touches and so drop the map's reference; the extra one keeps
  // them alive until the dispatch returns.
  for (Touch* t : moved) t->retain();
  EventTouch event(EventTouch::EventCode::MOVED, moved);
  Stage::getInstance()->getEventDispatcher()->dispatchTouchEvent(&event);
  for (Touch* t : moved) t->release();
}

void View::handleTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[]) {
  handleTouchesEndOrCancel(false, count, ids, xs, ys);
}

void View::handleTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[]) {
  handleTouchesEndOrCancel(true, count, ids, xs, ys);
}

void View::handleTouchesEndOrCancel(bool cancel, int count, const intptr_t ids[], const float xs[],
                                    const float ys[]) {
  if (count <= 0 || !ids || !xs || !ys) return;
  std::vector<Touch*> ended;  // references taken over from touches_
  for (int i = 0; i < count; ++i) {
    auto it = touches_.find(ids[i]);
    if (it == touches_.end()) continue;
    if (finitePoint(xs[i], ys[i])) it->second->setLocation(frameToDesign(Vec2(xs[i], ys[i])));
    ended.push_back(it->second);
    // Entries leave the map before the dispatch, so handlers see a count without these fingers, a
    // nested cancelAllTouches cannot release them a second time, and a repeated id is no longer
    // found.
    touches_.erase(it);
  }
  if (ended.empty()) return;
  EventTouch event(cancel ? EventTouch::EventCode::CANCELLED : EventTouch::EventCode::ENDED, ended);
  Stage::getInstance()->getEventDispatcher()->dispatchTouchEvent(&event);
  for (Touch* t : ended) t->release();
}

void View::cancelAllTouches() {
  if (touches_.empty()) return;
  std::vector<Touch*> all;
  for (auto& entry : touches_) all.push_back(entry.second);
  // With the map emptied first, a handler that calls cancelAllTouches again returns at once, and
  // each reference is released just once, below.
  touches_.clear();
  // Hash map order is unspecified; sorting by the growing id reports touches in the order they
  // were pressed.
  std::sort(all.begin(), all.end(), [](const Touch* a, const Touch* b) { return a->getId() < b->getId(); });
  EventTouch event(EventTouch::EventCode::CANCELLED, all);
  Stage::getInstance()->getEventDispatcher()->dispatchTouchEvent(&event);
  for (Touch* t : all) t->release();
}

}  // namespace engine
