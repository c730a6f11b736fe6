/*
 * Fades between two scenes by setting their opacities from elapsed time over duration. onEnter
 * resets the clock and enters the incoming scene, then update moves both opacities and, at the
 * end, asks the Stage to switch. finishForStage restores full opacity and lets go of the outgoing
 * scene.
 */
#include "engine/actions/TransitionCrossFade.h"

#include <algorithm>
#include <vector>

#include "engine/base/Stage.h"

namespace engine {

TransitionCrossFade* TransitionCrossFade::create(float duration, Scene* scene) {
  if (!scene) return nullptr;
  auto* t = new TransitionCrossFade;
  if (!t->Scene::init()) {
    delete t;
    return nullptr;
  }
  scene->retain();
  t->inScene_ = scene;
  t->duration_ = duration > 0.f ? duration : 0.f;
  t->autorelease();
  return t;
}

TransitionCrossFade::~TransitionCrossFade() {
  if (outScene_) outScene_->release();
  if (inScene_) inScene_->release();
}

float TransitionCrossFade::getProgress() const {
  // Avoids dividing by zero: such a fade counts as complete at its first update.
  if (duration_ <= 0.f) return 1.f;
  return std::min(1.f, elapsed_ / duration_);
}

void TransitionCrossFade::onEnter() {
  Scene::onEnter();
  elapsed_ = 0.f;
  finished_ = false;
  if (outScene_) outScene_->setOpacity(255);
  inScene_->setOpacity(0);
  if (!inScene_->isRunning()) inScene_->onEnter();
  scheduleUpdate();
}

void TransitionCrossFade::update(float dt) {
  if (finished_) return;
  elapsed_ += dt;
  float p = getProgress();
  // Adding 0.5 rounds to nearest: at p = 0.25 the outgoing scene gets 191 (from 191.25) and the
  // incoming one 64 (from 63.75).
  auto alpha = [](float v) { return static_cast<uint8_t>(v * 255.f + 0.5f); };
  if (outScene_) outScene_->setOpacity(alpha(1.f - p));
  inScene_->setOpacity(alpha(p));
  if (p >= 1.f) {
    finished_ = true;
    unscheduleUpdate();
    // Only while the fade is still the stack's top: a pop or replace earlier in this step has
    // already chosen the next scene, and replacing the top then would drop the scene it chose.
    Stage* stage = Stage::getInstance();
    const std::vector<Scene*>& stack = stage->getScenes();
    if (!stack.empty() && stack.back() == this) stage->replaceScene(inScene_);
  }
}

void TransitionCrossFade::finishForStage(bool nextIsInScene) {
  finished_ = true;
  unscheduleUpdate();
  if (outScene_) {
    Scene* out = outScene_;
    // Cleared before onExit and cleanup run, so the destructor cannot release it again; the local
    // pointer keeps the reference until the release below.
    outScene_ = nullptr;
    out->setOpacity(255);
    if (out->isRunning()) out->onExit();
    if (cleanupOutScene_) out->cleanup();
    out->release();
  }
  inScene_->setOpacity(255);
  if (!nextIsInScene && inScene_->isRunning()) {
    inScene_->onExit();
    inScene_->cleanup();
  }
}

}  // namespace engine
