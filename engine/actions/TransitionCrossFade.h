// TransitionCrossFade: a scene that fades from the running scene to a new one. Hand it to
// Stage::replaceScene. While it runs, both scenes are entered; the outgoing scene's opacity goes
// from 255 to 0 and the incoming one's from 0 to 255 over the duration (the renderer draws the
// outgoing scene, then the incoming one, each with its own opacity); touches are not dispatched.
// When the fade ends the Stage switches to the incoming scene, which does not enter again, and
// the outgoing scene exits; it is also cleaned up after a replace, but not after a push, since
// it stays on the scene stack to be popped back to.
#pragma once

#include "engine/base/Scene.h"

namespace engine {

class TransitionCrossFade : public Scene {
 public:
  // `scene` is retained. Null gives null; a non-positive duration switches at the next step.
  static TransitionCrossFade* create(float duration, Scene* scene);
  ~TransitionCrossFade() override;
  const char* typeName() const override { return "TransitionCrossFade"; }

  Scene* getInScene() const { return inScene_; }
  Scene* getOutScene() const { return outScene_; }
  float getDuration() const { return duration_; }
  // 0 at the start of the fade, 1 at its end.
  float getProgress() const;
  bool isFinished() const { return finished_; }

  void onEnter() override;
  void update(float dt) override;

 protected:
  TransitionCrossFade() = default;

 private:
  friend class Stage;
  // Called by the Stage when it leaves the transition; `nextIsInScene` says whether the in
  // scene goes on running (the normal end) or must exit too (another scene replaced the fade).
  void finishForStage(bool nextIsInScene);

  Scene* inScene_ = nullptr;   // retained
  Scene* outScene_ = nullptr;  // retained while the fade runs
  bool cleanupOutScene_ = true;  // false when pushed: the out scene stays on the stack
  float duration_ = 0.f;
  float elapsed_ = 0.f;
  bool finished_ = false;
};

}  // namespace engine
