// GameHud: how the desktop host shows the game's own screens through its hooks, as a phone host
// may: the core's LoadDialog as the loading indicator and the core's LoginScene, with the
// host's login form on its content panel, as the login screen (both through HostScreens). The
// HUD itself (GameMainView and the coin layer) is the core's, put on the main scene by the
// game's launch (MainSceneHud); this only reaches it.
// Main thread only. The nodes belong to the scene graph; this object holds them weakly.
#pragma once

#include <memory>
#include <string>

#include "engine/base/Types.h"
#include "engine/base/WeakPtr.h"

class GameMainView;

namespace vkplay {

class LoginFormNode;
struct LoginFormState;

class GameHud {
 public:
  explicit GameHud(std::shared_ptr<const LoginFormState> form);
  ~GameHud();
  GameHud(const GameHud&) = delete;
  GameHud& operator=(const GameHud&) = delete;

  // The game's HUD on stage, or null.
  GameMainView* view() const;

  void showLoading(const std::string& text);
  void hideLoading();
  bool isLoadingWanted() const;

  // Pushes the login scene with the form on its content panel (once; a second call while it
  // is up does nothing); closeLogin pops it when it is the running scene or fading in.
  void openLogin();
  void closeLogin();
  // The form on the login scene, or null when no login scene is up.
  LoginFormNode* loginForm() const { return formNode_.get(); }
  bool isLoginSceneRunning() const;

 private:
  std::shared_ptr<const LoginFormState> form_;
  engine::WeakPtr<LoginFormNode> formNode_;
};

}  // namespace vkplay
