// DesktopHost: the desktop stand-in for the phone app around the game core. It installs the
// host hooks of GameControllerService with desktop behaviour and answers its own dialogs the
// way the phone app's confirmations do (manure spreading, point exchange, login), through the
// core's services.
//
// Every hook prints one line on standard output (tokens never appear: web-page URLs are printed
// with the token's value replaced by "<token>"), so scripts and people can follow a session:
//   toast: TEXT | loading: TEXT | login: ... | web: URL | dialog: ... | user: ...
//
// Two ways to show the HUD (Config::gameHud):
// - the game's own (default): the core's HUD, which the launch puts on the main scene for every
//   host; the core's LoadDialog as the loading indicator and its LoginScene with the host's form
//   as the login screen (GameHud).
// - the host's stand-ins (HostHud, `--hud host`): a status line, a spinner, a login panel; the
//   core's HUD is taken off the main scene.
// The overlay (HostOverlay: toasts, the two dialogs, the web-link line) and, with --hud host,
// the HostHud are kept as the topmost children of whatever scene runs; touches reach them first
// through a fixed-priority listener that claims them only while a modal part of the host is up
// (the game's LoadDialog takes its touches itself).
// Main thread only. The host must outlive the frame loop (callbacks refer to it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/services/UserInfo.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Types.h"
#include "hosts/desktop/GameHud.h"
#include "hosts/desktop/HostHud.h"
#include "hosts/desktop/HostOverlay.h"
#include "hosts/desktop/LoginFormNode.h"

namespace engine {
class EventListenerCustom;
class EventListenerTouchOneByOne;
class Scene;
}  // namespace engine

namespace vkplay {

class DesktopHost {
 public:
  struct Config {
    bool openLinks = false;  // run xdg-open with each web-page URL
    bool gameHud = true;     // the game's HUD; false: the host's stand-ins (HostHud)
  };

  explicit DesktopHost(Config config);
  ~DesktopHost();
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Installs the ten hooks and the touch listener. Call after the Stage's View is configured.
  void install();
  // Empties the hooks and removes the listener and the overlay.
  void uninstall();

  // Once per frame, after Stage::step: advances the overlay's clock and keeps it on top of the
  // running scene.
  void advance(float dt);
  // Puts the overlay on the running scene now (before a screenshot, after a scene change).
  void attachToRunningScene();
  HostOverlay* overlay() const { return overlay_.get(); }
  HostHud* hostHud() const { return hostHud_.get(); }        // null with the game's HUD
  GameHud* gameHud() const { return gameHud_.get(); }        // null with --hud host
  bool usesGameHud() const { return config_.gameHud; }
  LoginFormState& loginForm() { return *form_; }
  const LoginFormState& loginForm() const { return *form_; }
  // Whether the loading indicator (either kind) is up.
  bool isLoading() const;
  // The centre of a login control in scene space, wherever the form is drawn; false when the
  // form is not up.
  bool loginControlCentre(LoginFormNode::Control control, engine::Vec2& out) const;

  // The login screen's submit: UserService::login; success closes the form, failure shows the
  // message in the form and as a toast.
  void login(const std::string& phone, const std::string& password);
  void logout();
  void openLoginForm();
  bool isLoginPending() const { return loginPending_; }
  bool isOperationPending() const { return operationsPending_ > 0; }

  // The open host dialog (manure, point exchange or the login form): confirm runs its action,
  // cancel closes it. `amount` < 0 keeps the amount the dialog shows. False with `error` when
  // nothing is open or the amount is out of range.
  bool confirm(double amount, std::string& error);
  bool cancel(std::string& error);

  // Typed input for the login form (window mode).
  void typeText(const std::string& utf8);
  void backspace();
  void nextField();

  // Every toast since start, in order.
  const std::vector<std::string>& toastLog() const { return toastLog_; }
  // Every web page opened since start (as printed, token redacted), in order.
  const std::vector<std::string>& webLog() const { return webLog_; }

  // The URL as printed: the value after "token=" replaced by "<token>".
  static std::string redactToken(const std::string& url);

 private:
  void installHooks();
  void onToast(const char* text, float seconds);
  void onUpdateUser(const char* profileJson);
  void onWebView(const char* url);
  void onControl(HostOverlay::Control control);
  void onLoginControl(LoginFormNode::Control control);
  // The login control under a touch, when the login form takes touches now.
  bool loginTakesTouch(const engine::Vec2& scenePoint, LoginFormNode::Control& control) const;
  void closeLoginForm();
  // The session ended (the logout event, or the host told the profile is gone).
  void onLoggedOut();
  void closeDialog();
  void toastOutcome(bool ok, const char* message, const char* success);

  Config config_;
  engine::RefPtr<HostOverlay> overlay_;
  std::shared_ptr<LoginFormState> form_ = std::make_shared<LoginFormState>();
  engine::RefPtr<HostHud> hostHud_;
  std::unique_ptr<GameHud> gameHud_;
  // The profile last handed over by the core (the stand-ins' status line).
  std::unique_ptr<UserInfo> profile_;
  // Held, so removing it stays safe after a Stage reset dropped the dispatcher's listeners.
  engine::RefPtr<engine::EventListenerTouchOneByOne> listener_;
  // LOGIN_OUT_EVENT: a logout may come without a profile to remove (one that never loaded),
  // and then the profile hook is not called; the bar must still empty.
  engine::RefPtr<engine::EventListenerCustom> logoutListener_;
  std::vector<std::string> toastLog_;
  std::vector<std::string> webLog_;
  std::vector<int> children_;  // xdg-open processes not yet reaped
  bool loginPending_ = false;
  int operationsPending_ = 0;
  // Shared with the callbacks handed to the core, so a reply after uninstall() finds no host.
  std::shared_ptr<DesktopHost*> self_;
};

}  // namespace vkplay
