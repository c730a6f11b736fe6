/*
 * Runs the game frame by frame and switches scenes in two phases: replace, push and pop edit the
 * stack at once, while the running scene changes later, when step() applies the pending switch. A
 * first scene skips the wait and enters immediately. The stack, the running pointer and the
 * pending pointer each hold their own reference, so a scene dropped from one survives while
 * another still needs it. Cross-fades get special handling in enterScene, because a fade takes
 * over the outgoing scene instead of letting it exit first.
 */
#include "engine/base/Stage.h"

#include <cmath>

#include "engine/actions/ActionManager.h"
#include "engine/actions/TransitionCrossFade.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scene.h"
#include "engine/base/Scheduler.h"
#include "engine/base/View.h"
#include "engine/events/EventDispatcher.h"

namespace engine {

Stage* Stage::getInstance() {
  // Never destroyed: nodes released while statics are torn down still find their services.
  static Stage* instance = new Stage;
  return instance;
}

Stage::Stage()
    : scheduler_(new Scheduler),
      actionManager_(new ActionManager),
      eventDispatcher_(new EventDispatcher),
      view_(new View),
      mainThread_(std::this_thread::get_id()) {}

// Defined here, where the service types are complete, because the unique_ptr members must be able
// to delete them.
Stage::~Stage() = default;

bool Stage::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

Size Stage::getWinSize() const { return view_->getDesignResolutionSize(); }
Size Stage::getVisibleSize() const { return view_->getVisibleSize(); }
Vec2 Stage::getVisibleOrigin() const { return view_->getVisibleOrigin(); }
Rect Stage::getVisibleRect() const { return Rect(view_->getVisibleOrigin(), view_->getVisibleSize()); }

void Stage::setAnimationInterval(float seconds) {
  // The isfinite test also turns away NaN and infinity; the previous interval then stays in force.
  if (!(std::isfinite(seconds) && seconds > 0.f)) {
    log("Stage", "animation interval %g refused", seconds);
    return;
  }
  animationInterval_ = seconds;
}

void Stage::runWithScene(Scene* scene) {
  if (!scene) {
    log("Stage", "runWithScene: null scene");
    return;
  }
  if (running_ || next_) {
    replaceScene(scene);
    return;
  }
  scene->retain();
  stack_.push_back(scene);
  enterScene(scene, false, false);
}

void Stage::replaceScene(Scene* scene) {
  if (!scene) {
    log("Stage", "replaceScene: null scene");
    return;
  }
  if (stack_.empty()) {
    runWithScene(scene);
    return;
  }
  // Retaining before the release keeps the scene alive when it replaces itself.
  scene->retain();
  stack_.back()->release();
  stack_.back() = scene;
  setNext(scene, true);
}

void Stage::pushScene(Scene* scene) {
  if (!scene) {
    log("Stage", "pushScene: null scene");
    return;
  }
  if (stack_.empty()) {
    runWithScene(scene);
    return;
  }
  scene->retain();
  // With A running, pushing B makes the stack [A, B] at once, yet getRunningScene() still returns
  // A until the next step.
  stack_.push_back(scene);
  setNext(scene, false);
}

void Stage::setNext(Scene* scene, bool cleansUp) {
  scene->retain();
  if (next_) next_->release();
  next_ = scene;
  nextCleansUp_ = cleansUp;
}

void Stage::popScene() {
  if (stack_.empty()) return;
  // This gives up only the stack's reference; a popped scene that is still running lives on
  // through running_ until the switch.
  stack_.back()->release();
  stack_.pop_back();
  if (next_) next_->release();
  next_ = nullptr;
  nextCleansUp_ = true;
  if (stack_.empty()) {
    // Nothing to go back to: the running scene leaves at the next step.
    popToNothing_ = true;
    return;
  }
  next_ = stack_.back();
  next_->retain();
}

void Stage::enterScene(Scene* incoming, bool exitOld, bool cleanupOld) {
  // Holds the old scene through the whole switch, since running_ gives up its reference before a
  // fade may take its own.
  RefPtr<Scene> old(running_);
  auto* oldTransition = dynamic_cast<TransitionCrossFade*>(running_);
  bool incomingIsTransition = dynamic_cast<TransitionCrossFade*>(incoming) != nullptr;
  bool alreadyEntered = false;

  if (old) {
    if (oldTransition) {
      // When a fade is followed by its own incoming scene, that scene must not get a second
      // onEnter.
      alreadyEntered = incoming == oldTransition->getInScene();
      oldTransition->finishForStage(alreadyEntered);
      oldTransition->onExit();
      oldTransition->cleanup();
    } else if (exitOld && !incomingIsTransition) {
      // A transition takes over the old scene: it exits when the fade ends.
      old->onExit();
      if (cleanupOld) old->cleanup();
    }
    running_->release();
  }
  if (auto* t = dynamic_cast<TransitionCrossFade*>(incoming)) {
    // The fade starts from the scene that was running (none after another transition).
    if (t->outScene_) t->outScene_->release();
    t->outScene_ = oldTransition ? nullptr : old.get();
    if (t->outScene_) t->outScene_->retain();
    t->cleanupOutScene_ = cleanupOld;
  }
  running_ = incoming;
  if (running_) {
    running_->retain();
    if (!alreadyEntered && !running_->isRunning()) running_->onEnter();
  }
}

void Stage::applyPendingScene() {
  // Handled first and alone: a scene requested after the last pop waits for the following step.
  if (popToNothing_) {
    popToNothing_ = false;
    if (running_) {
      RefPtr<Scene> old(running_);
      running_->release();
      running_ = nullptr;
      if (auto* t = dynamic_cast<TransitionCrossFade*>(old.get())) t->finishForStage(false);
      if (old->isRunning()) old->onExit();
      old->cleanup();
    }
    return;
  }
  if (!next_) return;
  Scene* incoming = next_;
  // Cleared before any onExit or onEnter runs, so a scene change requested from those callbacks
  // stays pending for the next step instead of being overwritten.
  next_ = nullptr;
  bool cleanup = nextCleansUp_;
  enterScene(incoming, true, cleanup);
  incoming->release();
}

void Stage::step(float dt) {
  if (!animating_) return;
  // A bad dt does not skip the frame: step(-0.5) still runs everything, with dt 0, and counts as a
  // frame.
  if (!(std::isfinite(dt) && dt > 0.f)) dt = 0.f;
  const std::thread::id self = std::this_thread::get_id();
  // Updated before the queued functions run, so isMainThread() is already true inside them if the
  // host has moved the loop to another thread.
  if (mainThread_.load(std::memory_order_relaxed) != self) mainThread_.store(self);
  deltaTime_ = dt;
  scheduler_->runFunctionsInMainThread();
  scheduler_->update(dt);
  actionManager_->update(dt);
  applyPendingScene();
  // Touches are off while a cross-fade is the running scene; with no running scene the cast gives
  // null and they stay on.
  eventDispatcher_->setTouchDispatchEnabled(dynamic_cast<TransitionCrossFade*>(running_) == nullptr);
  if (renderHook_ && running_) renderHook_(running_);
  ++totalFrames_;
  AutoreleasePool::getCurrent().clear();
}

void Stage::reset() {
  view_->reset();
  if (next_) {
    next_->release();
    next_ = nullptr;
  }
  popToNothing_ = false;
  if (running_) {
    RefPtr<Scene> old(running_);
    running_->release();
    running_ = nullptr;
    if (auto* t = dynamic_cast<TransitionCrossFade*>(old.get())) t->finishForStage(false);
    if (old->isRunning()) old->onExit();
    old->cleanup();
  }
  std::vector<Scene*> stack;
  // Emptied first, so code called during cleanup sees no scenes on the stack.
  stack.swap(stack_);
  for (Scene* scene : stack) {
    scene->cleanup();
    scene->release();
  }
  // The services are cleared after the scenes have left, so whatever exit and cleanup code
  // registers is dropped as well.
  eventDispatcher_->removeAllEventListeners();
  eventDispatcher_->setEnabled(true);
  eventDispatcher_->setTouchDispatchEnabled(true);
  actionManager_->removeAllActions();
  scheduler_->unscheduleAll();
  scheduler_->dropPendingFunctions();
  animationInterval_ = 1.f / 60.f;
  animating_ = true;
  displayStats_ = false;
  renderHook_ = nullptr;
  totalFrames_ = 0;
  deltaTime_ = 0.f;
  mainThread_ = std::this_thread::get_id();
  AutoreleasePool::getCurrent().clear();
}

}  // namespace engine
