// vk-play's frame loop, gestures, waits and pictures.
#include "hosts/desktop/PlaySession.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/backend/BackendService.h"
#include "engine/base/Layer.h"
#include "engine/base/Node.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/base/View.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/render/SceneDump.h"
#include "engine/ui/Layout.h"
#include "hosts/desktop/DesktopHost.h"

namespace vkplay {

using Clock = std::chrono::steady_clock;
using engine::Node;
using engine::Rect;
using engine::Stage;
using engine::Vec2;

// The pump may be empty, since step() tests it before calling, but screenshot() calls the render
// function without a test, so that one must be set.
PlaySession::PlaySession(DesktopHost& host, std::function<const engine::Image&()> render,
                         std::function<bool()> pump)
    : host_(host), render_(std::move(render)), pump_(std::move(pump)) {}

// One frame of the session, on which the run, wait and gesture methods are built. When the pump
// returns false, open_ is cleared and the pump is not called again, yet this frame still runs to
// its end; the loops notice the change before their next frame. The game steps before the host's
// own clocks advance, both by the same dt.
void PlaySession::step(float dt) {
  if (pump_ && open_ && !pump_()) open_ = false;
  // The overlay goes on a newly running scene before that scene's first frame is drawn.
  host_.attachToRunningScene();
  Stage::getInstance()->step(dt);
  host_.advance(dt);
}

void PlaySession::runFor(double seconds) {
  // Adding 0.5 rounds to the nearest frame: 0.1 seconds gives 6 frames, and 0.008 seconds gives
  // none. The amount of game time is thus the same on a fast and a slow machine.
  auto frames = static_cast<long>(seconds * 60.0 + 0.5);
  Clock::time_point next = Clock::now();
  for (long i = 0; i < frames && open_; ++i) {
    step(kFrame);
    if (paced_) {
      // The deadline grows from the previous deadline, not from the current time. After a slow
      // frame sleep_until() returns at once, and the following frames catch up.
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
  }
}

// Here the wall clock decides the end, so the number of frames depends on how fast they run.
// Unlike runFor(), it sleeps between frames whether or not the session is paced.
void PlaySession::runForRealTime(double seconds) {
  Clock::time_point end = Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
  Clock::time_point next = Clock::now();
  while (Clock::now() < end && open_) {
    step(kFrame);
    next += std::chrono::microseconds(16667);
    // Capping the sleep at `end` keeps the last frame from carrying the wait past the requested
    // time.
    std::this_thread::sleep_until(std::min(next, end));
  }
}

// Needs both sides quiet: the backend has nothing queued or awaiting an answer, and the HTTP
// client has nothing pending. A null client counts as having no requests.
bool PlaySession::isIdle() {
  BackendService* backend = BackendService::getInstance();
  engine::HttpClient* http = engine::HttpClient::peekInstance();
  return !backend->isWaitingForQueue() && !backend->isWaitingForResponse() &&
         (!http || http->pendingCount() == 0);
}

// Steps until nothing is pending, the time runs out or the session closes. A false result does not
// have to mean a timeout: the frame after the loop can start a new request, which the last
// isIdle() then reports.
bool PlaySession::waitIdle(double timeoutSeconds) {
  Clock::time_point end =
      Clock::now() + std::chrono::microseconds(static_cast<long long>(timeoutSeconds * 1e6));
  while (!isIdle() && open_) {
    if (Clock::now() >= end) return false;
    if (engine::HttpClient* http = engine::HttpClient::peekInstance()) {
      http->waitForCompletion(std::chrono::milliseconds(paced_ ? 16 : 20));
    }
    // Completions run at the start of a step; no game time passes while waiting.
    step(paced_ ? kFrame : 0.f);
  }
  // Runs even when the session was idle on entry, so the caller gets at least one frame of game
  // time unless the wait timed out. In an unpaced session the steps above pass zero time, and this
  // is the first that moves the game's clock.
  step(kFrame);
  return isIdle();
}

bool PlaySession::waitFor(const std::function<bool()>& done, double timeoutSeconds) {
  Clock::time_point end =
      Clock::now() + std::chrono::microseconds(static_cast<long long>(timeoutSeconds * 1e6));
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // timeout of zero, and one met by the last step still counts.
  while (!done()) {
    if (!open_ || Clock::now() >= end) return false;
    if (engine::HttpClient* http = engine::HttpClient::peekInstance()) {
      http->waitForCompletion(std::chrono::milliseconds(20));
    } else {
      // With no client to wait on, this pause keeps the loop from using a whole processor core
      // while it polls.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    step(paced_ ? kFrame : 0.f);
  }
  return true;
}

// Sends one touch event for one or two fingers; the arrays hold two, so `count` must not exceed
// that. Points come in design units and are converted because the View's handlers are fed frame
// coordinates. The ids stay 0 and 1 in every phase, which lets a move or an end be matched to its
// begin.
void PlaySession::touch(int phase, int count, const Vec2* design) {
  engine::View* view = Stage::getInstance()->getView();
  intptr_t ids[2] = {0, 1};
  float xs[2], ys[2];
  for (int i = 0; i < count; ++i) {
    Vec2 frame = view->designToFrame(design[i]);
    xs[i] = frame.x;
    ys[i] = frame.y;
  }
  switch (phase) {
    case 0: view->handleTouchesBegin(count, ids, xs, ys); break;
    case 1: view->handleTouchesMove(count, ids, xs, ys); break;
    default: view->handleTouchesEnd(count, ids, xs, ys); break;
  }
}

// The step between press and release gives the game a frame in which the finger is down, and the
// last one lets it react to the release before the caller goes on.
void PlaySession::tap(const Vec2& design) {
  touch(0, 1, &design);
  step();
  touch(2, 1, &design);
  step();
}

void PlaySession::drag(const Vec2& from, const Vec2& to, int steps) {
  // At least one move is needed, otherwise the finger would go down at `from` and lift at `to`
  // with nothing in between.
  if (steps < 1) steps = 1;
  touch(0, 1, &from);
  step();
  for (int i = 1; i <= steps; ++i) {
    // Counting from 1 to `steps` makes the last fraction exactly 1. A drag from x 0 to 100 in 4
    // steps moves to 25, 50, 75 and 100.
    Vec2 p = from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps));
    touch(1, 1, &p);
    step();
  }
  touch(2, 1, &to);
  step();
}

void PlaySession::pinch(const Vec2& centre, float fromSpread, float toSpread, int steps) {
  // Puts the fingers on a horizontal line, each half the spread from the centre, so the midpoint
  // stays put while the distance changes.
  auto fingers = [&](float spread, Vec2* out) {
    out[0] = centre - Vec2(spread / 2, 0);
    out[1] = centre + Vec2(spread / 2, 0);
  };
  Vec2 p[2];
  fingers(fromSpread, p);
  touch(0, 2, p);
  step();
  for (int i = 1; i <= steps; ++i) {
    // A spread going from 100 to 200 in 4 steps passes through 125, 150, 175 and 200.
    fingers(fromSpread + (toSpread - fromSpread) * (static_cast<float>(i) / static_cast<float>(steps)), p);
    touch(1, 2, p);
    step();
  }
  // `p` still holds the last positions sent, so the fingers lift without a jump.
  touch(2, 2, p);
  step();
}

namespace {

// One step of a node path: a name, or "@Type" for a node type; ":N" picks the N-th match
// (1-based) in depth-first order below the previous step.
struct PathStep {
  std::string key;
  bool byType = false;
  bool byTag = false;
  int tag = 0;
  bool direct = false;  // ">": only the previous match's own children
  int index = 1;
};

// Peels the text from the outside in: first the ":N" suffix, then a leading '>', then '@' or '%'.
// So ">@Label:2" means the second direct child of type Label. The order matters, because each test
// looks at what the one before has left.
PathStep parseStep(const std::string& text) {
  PathStep step;
  step.key = text;
  size_t colon = text.rfind(':');
  // Only a final colon followed by nothing but digits counts as an index, so "a:b" stays a plain
  // name. A node really named "slot:3" can be reached as "slot:3:1". An index of 0 is raised to 1.
  if (colon != std::string::npos && colon + 1 < text.size() &&
      text.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
    step.index = std::max(1, std::atoi(text.c_str() + colon + 1));
    step.key = text.substr(0, colon);
  }
  if (!step.key.empty() && step.key[0] == '>') {
    step.direct = true;
    step.key.erase(0, 1);
  }
  if (!step.key.empty() && step.key[0] == '@') {
    step.byType = true;
    step.key.erase(0, 1);
  } else if (step.key.size() > 1 && step.key[0] == '%' && step.key.size() < 10 &&
             step.key.find_first_not_of("0123456789", 1) == std::string::npos) {
    // A tag is '%' followed by one to eight digits, which keeps the number within an int. Anything
    // else that starts with '%', such as "%ab", is left as a name.
    step.byTag = true;
    step.tag = std::atoi(step.key.c_str() + 1);
  }
  return step;
}

// The tag is tested first because parseStep() leaves the "%12" text in `key`, where it would
// otherwise be compared as a name.
bool matches(const Node* node, const PathStep& step) {
  if (step.byTag) return node->getTag() == step.tag;
  return step.byType ? step.key == node->typeName() : step.key == node->getName();
}

// Depth first, parents before children, children in drawing order.
Node* findBelow(Node* root, const PathStep& step, int& remaining) {
  for (Node* child : root->getChildren()) {
    // `remaining` is a reference shared by the whole recursion, so matches are counted across
    // branches. It drops only on a match, because && skips the decrement otherwise. A match that
    // is not yet the N-th is still searched for further ones below it, unless the step is direct.
    if (matches(child, step) && --remaining == 0) return child;
    if (step.direct) continue;
    if (Node* found = findBelow(child, step, remaining)) return found;
  }
  return nullptr;
}

}  // namespace

// Follows the path from the running scene, each part searching below the node found by the part
// before. There is no backtracking: if the first part's match lacks the next node, the result is
// null even when another match has it. Empty parts are skipped, so "/a" and "a//b" work like "a"
// and "a/b".
Node* PlaySession::findNode(const std::string& path) {
  Node* at = Stage::getInstance()->getRunningScene();
  if (!at || path.empty()) return nullptr;
  size_t start = 0;
  while (at) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      PathStep step = parseStep(part);
      int remaining = step.index;
      at = findBelow(at, step, remaining);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // A path made only of slashes never leaves the scene, and the scene itself is not an answer, so
  // that case gives null too.
  return at == Stage::getInstance()->getRunningScene() ? nullptr : at;
}

// Gives the point to tap for a node, in world space. Ordinary nodes use the middle of their own
// content; holders use the middle of the area covered by their visible direct children, and fall
// back to their own content when none is visible.
Vec2 PlaySession::centreOf(Node* node) {
  const engine::Size& size = node->getContentSize();
  bool holder = size.width <= 0 || size.height <= 0 || dynamic_cast<engine::Layer*>(node) != nullptr;
  if (holder && !node->getChildren().empty()) {
    // A holder (a zero-size node, or a layer that spans the window) is where its children are.
    Rect all;
    bool any = false;
    for (Node* child : node->getChildren()) {
      if (!child->isVisible()) continue;
      // A bounding box is expressed in the parent's space, so it is the parent's transform, not
      // the child's, that takes it to world space.
      Rect r = child->getParent()->getNodeToWorldTransform().apply(child->getBoundingBox());
      if (!any) {
        all = r;
        any = true;
      } else {
        // Grows the area to cover both boxes: spans 0 to 10 and 30 to 50 become 0 to 50, whose
        // middle is 25, even if no child lies there.
        float minX = std::min(all.getMinX(), r.getMinX()), minY = std::min(all.getMinY(), r.getMinY());
        float maxX = std::max(all.getMaxX(), r.getMaxX()), maxY = std::max(all.getMaxY(), r.getMaxY());
        all = Rect(minX, minY, maxX - minX, maxY - minY);
      }
    }
    if (any) return Vec2(all.getMidX(), all.getMidY());
  }
  return node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

bool PlaySession::isOnFrame(const Vec2& design) {
  const engine::View* view = Stage::getInstance()->getView();
  const Vec2 frame = view->designToFrame(design);
  const engine::Size& size = view->getFrameSize();
  // The far edges are excluded, as with pixel indexes: on a frame 414 wide, x 413.9 is inside and
  // 414 is not.
  return frame.x >= 0 && frame.x < size.width && frame.y >= 0 && frame.y < size.height;
}

std::string PlaySession::describeVisibleArea() {
  const Vec2 origin = Stage::getInstance()->getVisibleOrigin();
  const engine::Size size = Stage::getInstance()->getVisibleSize();
  char text[96];
  // Writes ranges rather than a size, for example "0.0..414.0 x 0.0..736.0", so a point can be
  // compared directly when the origin is not zero. snprintf cuts off text that would not fit the
  // buffer.
  std::snprintf(text, sizeof text, "%.1f..%.1f x %.1f..%.1f", origin.x, origin.x + size.width, origin.y,
                origin.y + size.height);
  return text;
}

bool PlaySession::encodeShot(const engine::Image& frame, std::vector<uint8_t>& png) const {
  // In a landscape window the portrait frame is shown pillarboxed, as the player sees it.
  if (windowWidth_ > 0 && windowHeight_ > 0)
    return engine::encodePng(engine::presentInWindow(frame, place_, windowWidth_, windowHeight_), png);
  // With no window size set, the picture is the frame itself at its own size.
  return engine::encodePng(frame, png);
}

bool PlaySession::screenshot(const std::string& path) {
  // The running scene may have changed since the last step, and attaching here puts the host's
  // overlay into the picture all the same.
  host_.attachToRunningScene();
  const engine::Image& frame = render_();
  std::vector<uint8_t> png;
  if (frame.width <= 0 || !encodeShot(frame, png)) return false;
  if (!engine::FileUtils::getInstance()->writeDataToFile(png, path)) return false;
  // The second picture is taken without a step in between, so both show the same moment. If it
  // fails, the result is false although the first file has already been written.
  if (!secondRender_) return true;
  const engine::Image& second = secondRender_();
  std::vector<uint8_t> secondPng;
  // Removes a final ".png" so the suffix goes before it: with the suffix "gl", "a.png" gives
  // "a.gl.png". A path without that ending is kept whole, so "a" also gives "a.gl.png".
  const std::string base = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0 ? path.substr(0, path.size() - 4) : path;
  return second.width > 0 && encodeShot(second, secondPng) &&
         engine::FileUtils::getInstance()->writeDataToFile(secondPng, base + "." + secondSuffix_ + ".png");
}

// Attaches the host's overlay first, as screenshot() does, so the dumped tree matches a picture
// taken at the same point.
bool PlaySession::dumpScene(const std::string& path) {
  host_.attachToRunningScene();
  // Positions as the next frame draws them, not as the last one did.
  engine::ui::Layout::doLayoutOfTree(Stage::getInstance()->getRunningScene());
  return engine::SceneDump::writeToFile(Stage::getInstance()->getRunningScene(), path);
}

}  // namespace vkplay
