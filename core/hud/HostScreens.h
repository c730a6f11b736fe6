// HostScreens: the game's own loading dialog and login screen for a host whose showLoading,
// hideLoading and login hooks show them instead of native UI (vk-play and the Java app host do;
// a phone host may use either). The host keeps its hooks and its login form: this only puts the
// core's LoadDialog and LoginScene on stage and takes them off again.
//
// The loading dialog follows the running scene: it is wanted or not, and while it is wanted (or
// still shown) a per-frame update of the Stage's scheduler puts it on whatever scene runs, since
// the game asks for it while its main scene is still being made and may ask again while the
// login scene runs. A cross-fade in progress gets none (it dispatches no touches). Nothing runs
// per frame once the dialog is down.
//
// Main thread only. The nodes belong to the scene graph; this module holds them weakly.
#pragma once

#include <string>

class LoginScene;

class HostScreens {
 public:
  static void showLoading(const std::string& text);
  static void hideLoading();
  static bool isLoadingWanted();
  // Puts the dialog on the running scene or takes it off, as wanted (also run every frame while
  // needed).
  static void syncLoading();

  // Pushes a login scene inside its cross-fade (once: while one is up, that one is returned).
  // Null when it cannot be made.
  static LoginScene* openLogin();
  // Pops the login scene when it is the running scene or fading in; whatever else runs stays.
  static void closeLogin();
  // The login scene opened last, while it lives.
  static LoginScene* loginScene();
  static bool isLoginSceneRunning();

  HostScreens() = delete;
};
