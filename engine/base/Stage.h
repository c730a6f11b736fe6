// Stage: the frame loop and the owner of the per-process engine services (scheduler, action
// manager, event dispatcher, view). The host, or a test, calls step(dt) once per frame:
//   1. functions queued for the main thread (network completions) run;
//   2. the scheduler (update callbacks, keyed schedules) and then the actions run;
//   3. a pending scene change takes effect, then the render hook sees the running scene;
//   4. the current autorelease pool is drained.
// runWithScene starts the first scene at once; replaceScene, pushScene and popScene take effect
// during the next step, so a scene never disappears under the code that replaced it.
// A replace with a TransitionCrossFade runs the fade as the running scene and then switches to
// the transition's scene. A stopped loop (stopAnimation) does nothing in step().
// Main thread only, except Scheduler::performFunctionInMainThread and isMainThread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/base/Types.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class Scene;
class Scheduler;
class View;

class Stage {
 public:
  static Stage* getInstance();

  // Makes `scene` the running scene now (only when none runs; otherwise as replaceScene).
  void runWithScene(Scene* scene);
  // The old scene exits and is cleaned up.
  void replaceScene(Scene* scene);
  // The old scene exits but stays on the stack, paused, for popScene.
  void pushScene(Scene* scene);
  // Back to the scene below; popping the last scene leaves no running scene.
  void popScene();
  Scene* getRunningScene() const { return running_; }
  size_t getSceneCount() const { return stack_.size(); }
  // The scenes on the stack, bottom first (the last is the running or the incoming one).
  const std::vector<Scene*>& getScenes() const { return stack_; }

  void step(float dt);

  // Seconds per frame the host should aim for; non-positive values are refused.
  void setAnimationInterval(float seconds);
  float getAnimationInterval() const { return animationInterval_; }
  void stopAnimation() { animating_ = false; }
  void startAnimation() { animating_ = true; }
  bool isAnimating() const { return animating_; }
  void setDisplayStats(bool show) { displayStats_ = show; }
  bool isDisplayStats() const { return displayStats_; }
  // Called once per step with the running scene (not called while there is none).
  void setRenderHook(std::function<void(Scene*)> hook) { renderHook_ = std::move(hook); }
  uint64_t getTotalFrames() const { return totalFrames_; }
  // Time the last step advanced the scene by (seconds).
  float getDeltaTime() const { return deltaTime_; }

  Scheduler* getScheduler() const { return scheduler_.get(); }
  ActionManager* getActionManager() const { return actionManager_.get(); }
  EventDispatcher* getEventDispatcher() const { return eventDispatcher_.get(); }
  View* getView() const { return view_.get(); }
  // Shortcuts to the view: design resolution ("window" size), visible size and origin.
  Size getWinSize() const;
  Size getVisibleSize() const;
  Vec2 getVisibleOrigin() const;
  // What the frame shows of the design area: origin and size together, the rectangle the HUD
  // and the dialogs lay out in (see VisibleAreaLayout).
  Rect getVisibleRect() const;

  // True on the thread that created the stage or last stepped it. Any thread may ask.
  bool isMainThread() const;

  // For tests: drops all scenes (they exit and are cleaned up), listeners, actions, schedules,
  // queued main-thread functions and touches; resets the view, the interval (1/60), the
  // statistics switch, the render hook and the frame counter; drains the autorelease pool; the
  // loop is animating again.
  void reset();

 private:
  Stage();
  ~Stage();
  void applyPendingScene();
  void enterScene(Scene* incoming, bool exitOld, bool cleanupOld);
  // Makes `scene` the pending switch of the next step (retained), in place of any other.
  void setNext(Scene* scene, bool cleansUp);

  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<ActionManager> actionManager_;
  std::unique_ptr<EventDispatcher> eventDispatcher_;
  std::unique_ptr<View> view_;

  std::vector<Scene*> stack_;  // retained; back() is the running or the incoming scene
  Scene* running_ = nullptr;   // retained
  Scene* next_ = nullptr;      // retained; the scene to switch to during the next step
  bool nextCleansUp_ = true;   // the pending switch cleans up the old scene (replace/pop)
  bool popToNothing_ = false;  // the last scene was popped: the running scene leaves next step

  float animationInterval_ = 1.f / 60.f;
  bool animating_ = true;
  bool displayStats_ = false;
  std::function<void(Scene*)> renderHook_;
  uint64_t totalFrames_ = 0;
  float deltaTime_ = 0.f;
  // Written by step() each frame, read by isMainThread() from any thread.
  std::atomic<std::thread::id> mainThread_;
};

}  // namespace engine
