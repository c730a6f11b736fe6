// PlaySession: the frame loop of vk-play and the input a script or a test gives it. It steps
// the Stage by hand (a script decides how much game time passes), turns design-unit gestures
// into frame-pixel touches through the View, waits for the backend with a real-time bound, and
// writes screenshots and scene dumps of what is on screen, host overlay included.
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Types.h"
#include "engine/gfx/Image.h"
#include "engine/platform/PortraitFrame.h"

namespace engine {
class Node;
}

namespace vkplay {

class DesktopHost;

class PlaySession {
 public:
  static constexpr float kFrame = 1.f / 60.f;

  // `render` draws the running scene now and returns the frame (a headless render, or the
  // window's last frame). `pump`, when set, runs before each frame (window events); it returns
  // false once the window is gone.
  PlaySession(DesktopHost& host, std::function<const engine::Image&()> render,
              std::function<bool()> pump = nullptr);

  // One frame of `dt` seconds of game time.
  void step(float dt = kFrame);
  // `seconds` of game time at 60 frames a second; with pacing on, also in real time.
  void runFor(double seconds);
  // Steps frames until `seconds` of real time have passed (the backend's clock moves).
  void runForRealTime(double seconds);
  void setPaced(bool paced) { paced_ = paced; }

  // No backend request queued or in flight and no HTTP transfer pending.
  static bool isIdle();
  // Steps frames (without advancing game time) while the backend is busy, up to `timeout`
  // seconds of real time, then one frame of game time so the replies' effects settle.
  bool waitIdle(double timeoutSeconds);

  // Steps frames (without advancing game time) until `done` is true, up to `timeout` seconds
  // of real time, waiting on the network between frames. False when time ran out.
  bool waitFor(const std::function<bool()>& done, double timeoutSeconds);

  // Gestures in design units.
  void tap(const engine::Vec2& design);
  void drag(const engine::Vec2& from, const engine::Vec2& to, int steps);
  void pinch(const engine::Vec2& centre, float fromSpread, float toSpread, int steps = 8);

  // A node of the running scene by path: steps joined by '/', each looked up anywhere below the
  // previous match (depth first, drawing order). A step is a node name, "@Type" for the
  // first node of that type (typeName()) or "%N" for the first node with the tag N; ":N" takes
  // the N-th match instead of the first; a leading ">" looks only at the previous match's own
  // children: "FOODSTUFF_LAND", "word_map/FOODSTUFF_LAND", "@OpenLandDilaog/@Button:2",
  // "@TMXTiledMap/>@Button", "@UserDataView/>%1" (the points box). Null when none.
  static engine::Node* findNode(const std::string& path);
  // The centre of the node's content rectangle in scene space (design units); for a zero-size
  // node or a layer (which spans the window), the centre of its visible children's rectangles.
  static engine::Vec2 centreOf(engine::Node* node);
  // Whether a point in design units falls on the frame's pixels (what a finger can touch):
  // with the no-border policy the design area sticks out of the frame on one axis.
  static bool isOnFrame(const engine::Vec2& design);
  // The part of the design area on the frame, "x0..x1 x y0..y1" in design units, for messages.
  static std::string describeVisibleArea();

  // The window the frame is shown in, when it is not the frame itself (a landscape window shows
  // a portrait frame pillarboxed, see engine::PortraitFrame): screenshots are then the whole
  // window, bars included, as a player sees it.
  void setWindow(const engine::PortraitFrame& place, int windowWidth, int windowHeight) {
    place_ = place;
    windowWidth_ = windowWidth;
    windowHeight_ = windowHeight;
  }

  bool screenshot(const std::string& path);
  // Every screenshot is written a second time as PATH-without-.png + "." + suffix + ".png",
  // drawn by `render` (another renderer's picture of the same moment).
  void setSecondShots(std::function<const engine::Image&()> render, std::string suffix) {
    secondRender_ = std::move(render), secondSuffix_ = std::move(suffix);
  }
  bool dumpScene(const std::string& path);
  bool isOpen() const { return open_; }

 private:
  void touch(int phase, int count, const engine::Vec2* design);

  DesktopHost& host_;
  std::function<const engine::Image&()> render_;
  bool encodeShot(const engine::Image& frame, std::vector<uint8_t>& png) const;
  std::function<const engine::Image&()> secondRender_;
  std::string secondSuffix_;
  std::function<bool()> pump_;
  bool paced_ = false;
  bool open_ = true;
  engine::PortraitFrame place_;
  int windowWidth_ = 0;  // 0: the window is the frame
  int windowHeight_ = 0;
};

}  // namespace vkplay
