// DesktopHost: the desktop stand-in for the phone app around the game core. It installs the
// host hooks of GameControllerService with desktop behaviour and answers its own dialogs the
// way the phone app's confirmations do (manure spreading, point exchange, login), through the
// core's services.
//
// Every hook prints one line on standard output (tokens never appear: web-page URLs are printed
// with the token's value replaced by "<token>"), so scripts and people can follow a session:
//   toast: TEXT | loading: TEXT | login: ... | web: URL | dialog: ... | user: ...
// The overlay (HostOverlay) is kept as the topmost child of whatever scene runs; touches reach
// it first through a fixed-priority listener that claims them only while a modal part is up.
// Main thread only. The host must outlive the frame loop (callbacks refer to it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "hosts/desktop/HostOverlay.h"

namespace engine {
class EventListenerTouchOneByOne;
}

namespace vkplay {

class DesktopHost {
 public:
  struct Config {
    bool openLinks = false;  // run xdg-open with each web-page URL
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

  // The URL as printed: the value after "token=" replaced by "<token>".
  static std::string redactToken(const std::string& url);

 private:
  void installHooks();
  void onToast(const char* text, float seconds);
  void onUpdateUser(const char* profileJson);
  void onWebView(const char* url);
  void onControl(HostOverlay::Control control);
  void closeDialog();
  void toastOutcome(bool ok, const char* message, const char* success);

  Config config_;
  engine::RefPtr<HostOverlay> overlay_;
  engine::EventListenerTouchOneByOne* listener_ = nullptr;  // held by the dispatcher
  std::vector<std::string> toastLog_;
  std::vector<int> children_;  // xdg-open processes not yet reaped
  bool loginPending_ = false;
  int operationsPending_ = 0;
  // Shared with the callbacks handed to the core, so a reply after uninstall() finds no host.
  std::shared_ptr<DesktopHost*> self_;
};

}  // namespace vkplay
