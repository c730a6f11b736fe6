// The core's loading dialog and login screen for hosts that show them.
#include "core/hud/HostScreens.h"

#include "core/hud/LoadDialog.h"
#include "core/hud/LoginScene.h"
#include "engine/actions/TransitionCrossFade.h"
#include "engine/base/Scene.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Stage.h"
#include "engine/base/WeakPtr.h"

using engine::Stage;

namespace {

// What is asked for (loadingWanted, loadingText) is kept apart from what is on stage. The weak
// pointers read null once their scene is destroyed, so a scene may go away without telling this
// module.
struct State {
  bool loadingWanted = false;
  std::string loadingText;
  engine::WeakPtr<engine::Scene> loadingScene;  // where the dialog is now
  engine::WeakPtr<LoginScene> loginScene;
};

State& state() {
  static State s;
  return s;
}

// The scheduler's key for the per-frame update.
int g_updateTarget;

void followRunningScene() {
  Stage::getInstance()->getScheduler()->scheduleUpdate(&g_updateTarget, 0, false, [](float) {
    HostScreens::syncLoading();
  });
}

}  // namespace

// The text is used when a dialog is next put up; one already on the running scene keeps its old
// message.
void HostScreens::showLoading(const std::string& text) {
  State& s = state();
  s.loadingWanted = true;
  s.loadingText = text;
  syncLoading();
  followRunningScene();
}

void HostScreens::hideLoading() {
  State& s = state();
  s.loadingWanted = false;
  s.loadingText.clear();
  syncLoading();
}

bool HostScreens::isLoadingWanted() { return state().loadingWanted; }

// Compares the scene that should carry the dialog with the one that does. When scene A cross-fades
// to B, the wanted scene is null during the fade, so A loses the dialog, and B gets it once it
// runs itself.
void HostScreens::syncLoading() {
  State& s = state();
  Stage* stage = Stage::getInstance();
  engine::Scene* running = stage->getRunningScene();
  bool fading = dynamic_cast<engine::TransitionCrossFade*>(running) != nullptr;
  engine::Scene* wantedOn = s.loadingWanted && !fading ? running : nullptr;
  engine::Scene* shownOn = s.loadingScene.get();
  if (shownOn && (shownOn != wantedOn || !shownOn->getChildByName(LoadDialog::kName))) {
    LoadDialog::hide(shownOn);
    s.loadingScene.reset();
    shownOn = nullptr;
  }
  if (wantedOn && !shownOn) {
    LoadDialog::show(wantedOn, s.loadingText);
    // Recorded only if the dialog is really there, so a failed attempt is repeated on the next
    // frame.
    if (wantedOn->getChildByName(LoadDialog::kName)) s.loadingScene = wantedOn;
  }
  if (!s.loadingWanted && !s.loadingScene.get()) stage->getScheduler()->unscheduleUpdate(&g_updateTarget);
}

LoginScene* HostScreens::openLogin() {
  State& s = state();
  if (LoginScene* open = s.loginScene.get()) return open;
  LoginScene* scene = LoginScene::create();
  if (!scene) return nullptr;
  s.loginScene = scene;
  Stage::getInstance()->pushScene(engine::TransitionCrossFade::create(LoginScene::kFadeSeconds, scene));
  return scene;
}

// The scene is forgotten even when it is not popped, so the next openLogin makes a new one. The
// check before popScene keeps an unrelated running scene from being removed.
void HostScreens::closeLogin() {
  State& s = state();
  LoginScene* scene = s.loginScene.get();
  s.loginScene.reset();
  if (!scene) return;
  Stage* stage = Stage::getInstance();
  engine::Scene* running = stage->getRunningScene();
  auto* fade = dynamic_cast<engine::TransitionCrossFade*>(running);
  if (running == scene || (fade && fade->getInScene() == scene)) stage->popScene();
}

LoginScene* HostScreens::loginScene() { return state().loginScene.get(); }

// False during the fade-in, when the running scene is the transition.
bool HostScreens::isLoginSceneRunning() {
  LoginScene* scene = state().loginScene.get();
  return scene && Stage::getInstance()->getRunningScene() == scene;
}
