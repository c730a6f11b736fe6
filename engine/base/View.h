// View: maps the device frame (pixels, y down, origin top-left) onto the design resolution
// (design units, y up, origin bottom-left) and turns host touches into Touch events.
//
// Policies (scale from design to frame):
// - NO_BORDER: one scale = max(frameW/designW, frameH/designH); the design area covers the
//   frame and what sticks out on one axis is cut off. Visible size = frame / scale, visible
//   origin = (design - visible) / 2.
// - SHOW_ALL: one scale = min(...); the whole design area shows, with bars.
// - EXACT_FIT: x and y scaled independently to fill the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "engine/base/Types.h"

namespace engine {

class Touch;

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL };

class View {
 public:
  // Most touches tracked at once; further simultaneous touches are ignored.
  static constexpr int MAX_TOUCHES = 10;

  View();
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Pixels. Non-positive or non-finite sizes are refused with a log line.
  void setFrameSize(float width, float height);
  const Size& getFrameSize() const { return frameSize_; }
  void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
  const Size& getDesignResolutionSize() const { return designSize_; }
  ResolutionPolicy getResolutionPolicy() const { return policy_; }
  // The part of the design area that is on screen.
  Size getVisibleSize() const;
  Vec2 getVisibleOrigin() const;
  // Design units to pixels.
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  // Where the scaled design area sits in the frame (pixels, origin bottom-left).
  Rect getViewportRect() const;
  // Ratio of texture pixels to design units chosen by the game; the view only stores it.
  void setContentScaleFactor(float factor);
  float getContentScaleFactor() const { return contentScaleFactor_; }

  Vec2 frameToDesign(const Vec2& framePoint) const;
  Vec2 designToFrame(const Vec2& designPoint) const;

  // Host input in frame pixels: `count` touches with their ids and positions. Invalid input
  // (negative count, null arrays) is ignored. A begin for an id that is already down cancels the
  // old touch first; an id repeated within one begin call counts once (its first position);
  // moves and ends of unknown ids are ignored. A non-finite position starts nothing, moves
  // nothing, and an end or cancel there happens at the touch's last position.
  void handleTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]);
  void handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]);
  void handleTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[]);
  void handleTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[]);
  // Cancels every touch that is down (the app went to the background, the stage was reset).
  void cancelAllTouches();
  size_t getActiveTouchCount() const { return touches_.size(); }

  // Back to a 414 × 736 frame and design with NO_BORDER, content scale 1, no touches. For tests.
  void reset();

 private:
  void updateScale();
  void handleTouchesEndOrCancel(bool cancel, int count, const intptr_t ids[], const float xs[],
                                const float ys[]);

  Size frameSize_;
  Size designSize_;
  ResolutionPolicy policy_ = ResolutionPolicy::NO_BORDER;
  float scaleX_ = 1.f;
  float scaleY_ = 1.f;
  float contentScaleFactor_ = 1.f;
  std::unordered_map<intptr_t, Touch*> touches_;  // retained
  int nextTouchId_ = 0;
};

}  // namespace engine
