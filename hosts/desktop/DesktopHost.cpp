// The desktop host's hooks and dialogs.
#include "hosts/desktop/DesktopHost.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>

#include "core/hud/LoadDialog.h"
#include "core/hud/LoginScene.h"
#include "core/hud/MainSceneHud.h"
#include "core/services/EventManage.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserInfo.h"
#include "core/services/UserService.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"

// Connects the game core to a desktop window. The core's requests arrive as hook calls that change
// the overlay, the HUD in use or the shared login form. Input runs the other way: a touch goes
// through onControl or onLoginControl into confirm and cancel, and confirm calls the core's
// services, whose replies come back as callbacks. Hooks and callbacks hold only a weak pointer to
// self_, so they do nothing once the host is gone. install() must run before advance() or any
// dialog call, because it creates overlay_.
extern char** environ;

namespace vkplay {

namespace {

// Above every z-order the game uses (its modal dialogs sit at 900, its loading dialog above).
constexpr int kOverlayZ = 100000;
// One below the overlay, so toasts and the host's dialogs cover the status line and the login
// panel.
constexpr int kHostHudZ = kOverlayZ - 1;
// Before every other one-by-one listener.
constexpr int kListenerPriority = -1000000;

// Flushes after each line, because stdout into a pipe is block-buffered and a reading script would
// otherwise wait for a full buffer.
void printLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// %g keeps six significant digits and drops trailing zeros: 10 prints as "10", 2.5 as "2.5" and
// 1234567 as "1.23457e+06".
std::string number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Starts xdg-open with the URL as its one argument: no shell ever sees the URL. -1 when it
// cannot be started.
pid_t openExternally(const std::string& url) {
  pid_t pid = 0;
  std::string program = "xdg-open";
  // posix_spawnp wants a null-terminated array of non-const pointers but does not write through
  // them, hence the const_cast. The strings need to live only until the call returns.
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  // Searches PATH and hands on this process's environment. The result is an error number, not -1
  // with errno, so anything but 0 is a failure.
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    printLine("web: cannot start xdg-open");
    return -1;
  }
  return pid;
}

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte and cuts there. For "a手"
// (61 E6 89 8B) i goes from 3 to 1, which leaves "a". The i > 0 test keeps malformed text from
// running past the start.
void removeLastUtf8Char(std::string& text) {
  if (text.empty()) return;
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

}  // namespace

// self_ is a small heap slot that holds this pointer; callbacks keep weak references to it and so
// never own the host. Nothing touches the stage until install().
DesktopHost::DesktopHost(Config config) : config_(config), self_(std::make_shared<DesktopHost*>(this)) {}

// uninstall() runs first, while the members it uses still exist. Callbacks test both the weak
// pointer and the pointer inside it: the inner one is cleared here, the outer one expires with
// self_.
DesktopHost::~DesktopHost() {
  uninstall();
  *self_ = nullptr;
}

// Replaces each value up to the next '&' or the end of the text: "u?token=abc&x=1" becomes
// "u?token=<token>&x=1". The search matches any name that ends in "token=", such as
// "access_token=". Skipping 6 characters passes "token=", and skipping 7 passes the placeholder,
// so the search goes on behind it.
std::string DesktopHost::redactToken(const std::string& url) {
  std::string out = url;
  size_t at = 0;
  while ((at = out.find("token=", at)) != std::string::npos) {
    at += 6;
    size_t end = out.find('&', at);
    if (end == std::string::npos) end = out.size();
    out.replace(at, end - at, "<token>");
    at += 7;
  }
  return out;
}

// Creates either gameHud_ or hostHud_, not both, and the other methods tell the mode by which one
// is non-null. The nodes are kept for a later install(), while the touch listener is made anew.
void DesktopHost::install() {
  if (!overlay_) overlay_ = HostOverlay::create();
  overlay_->fitToView();
  if (config_.gameHud) {
    if (!gameHud_) gameHud_ = std::make_unique<GameHud>(form_);
  } else {
    if (!hostHud_) hostHud_ = HostHud::create(form_);
    hostHud_->fitToView();
  }
  installHooks();

  listener_ = engine::EventListenerTouchOneByOne::create();
  listener_->setSwallowTouches(true);
  // Remembers what the touch went down on, shared by the two handlers below. A control fires only
  // if the release hits the same one: pressing SUBMIT, sliding to CANCEL and letting go does
  // nothing.
  struct Pressed {
    bool login = false;  // the touch belongs to the login form, not the overlay's dialog
    HostOverlay::Control control = HostOverlay::Control::NONE;
    LoginFormNode::Control loginControl = LoginFormNode::Control::NONE;
  };
  auto pressed = std::make_shared<Pressed>();
  std::weak_ptr<DesktopHost*> weak = self_;
  listener_->onTouchBegan = [weak, pressed](engine::Touch* touch, engine::Event*) {
    auto self = weak.lock();
    if (!self || !*self) return false;
    DesktopHost& h = **self;
    *pressed = Pressed();
    // Modal parts take every touch, so the game under them sees none.
    if (h.overlay_->isModal()) {
      pressed->control = h.overlay_->hit(touch->getLocation());
      return true;
    }
    // Asked after the overlay, whose dialogs lie above this HUD.
    if (h.hostHud_ && h.hostHud_->isModal()) {
      pressed->login = true;
      pressed->loginControl = h.hostHud_->hit(touch->getLocation());
      return true;
    }
    // Reached with effect only in game HUD mode, since loginTakesTouch refuses without gameHud_. A
    // touch beside the controls is still claimed, with control NONE.
    LoginFormNode::Control control = LoginFormNode::Control::NONE;
    if (h.loginTakesTouch(touch->getLocation(), control)) {
      pressed->login = true;
      pressed->loginControl = control;
      return true;
    }
    return false;
  };
  listener_->onTouchEnded = [weak, pressed](engine::Touch* touch, engine::Event*) {
    auto self = weak.lock();
    if (!self || !*self) return;
    DesktopHost& h = **self;
    // Copied out and cleared before any action runs, so the next touch starts from an empty
    // record.
    Pressed was = *pressed;
    *pressed = Pressed();
    if (was.login) {
      LoginFormNode::Control released = LoginFormNode::Control::NONE;
      if (h.hostHud_) {
        released = h.hostHud_->hit(touch->getLocation());
      } else {
        h.loginTakesTouch(touch->getLocation(), released);
      }
      if (released != LoginFormNode::Control::NONE && released == was.loginControl) h.onLoginControl(released);
      return;
    }
    HostOverlay::Control released = h.overlay_->hit(touch->getLocation());
    if (released != HostOverlay::Control::NONE && released == was.control) h.onControl(released);
  };
  engine::Stage::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener_.get(),
                                                                                       kListenerPriority);
  logoutListener_ = EventManage::registerEvent(LOGIN_OUT_EVENT, nullptr, [weak](engine::EventCustom*) {
    auto self = weak.lock();
    if (self && *self) (*self)->onLoggedOut();
  });
  attachToRunningScene();
}

void DesktopHost::uninstall() {
  GameControllerService* games = GameControllerService::getInstance();
  games->setToastController(nullptr);
  games->setFertilizationController(nullptr);
  games->setLoginController(nullptr);
  games->setLoadingController(nullptr, nullptr);
  games->setResumptionIntegralDialogController(nullptr);
  games->setWebViewController(nullptr);
  games->setUIController(nullptr, nullptr);
  games->setUpdateUserController(nullptr);
  if (listener_) {
    engine::Stage::getInstance()->getEventDispatcher()->removeEventListener(listener_.get());
    listener_ = nullptr;
  }
  if (logoutListener_) {
    engine::Stage::getInstance()->getEventDispatcher()->removeEventListener(logoutListener_.get());
    logoutListener_ = nullptr;
  }
  if (overlay_ && overlay_->getParent()) overlay_->removeFromParentAndCleanup(false);
  if (hostHud_ && hostHud_->getParent()) hostHud_->removeFromParentAndCleanup(false);
  if (gameHud_) {
    gameHud_->hideLoading();
    gameHud_->closeLogin();
  }
}

// Before install() neither HUD exists and the answer is false.
bool DesktopHost::isLoading() const {
  return hostHud_ ? hostHud_->isLoading() : gameHud_ && gameHud_->isLoadingWanted();
}

// The result says whether the form claims the touch, and `control` says what was hit. True with
// NONE means the touch landed on the login scene but on no control.
bool DesktopHost::loginTakesTouch(const engine::Vec2& scenePoint, LoginFormNode::Control& control) const {
  control = LoginFormNode::Control::NONE;
  if (!gameHud_ || !form_->open || !gameHud_->isLoginSceneRunning()) return false;
  // The game's loading dialog lies over the form and takes the touch itself.
  engine::Scene* scene = engine::Stage::getInstance()->getRunningScene();
  if (scene && scene->getChildByName(LoadDialog::kName)) return false;
  if (LoginFormNode* form = gameHud_->loginForm()) control = form->hit(scenePoint);
  return true;
}

// form_->open is set before the login scene is pushed, so with the game's HUD the flag alone does
// not prove that a node is on stage to measure. That is why the node must also exist and be
// running.
bool DesktopHost::loginControlCentre(LoginFormNode::Control control, engine::Vec2& out) const {
  if (!form_->open) return false;
  if (hostHud_) {
    out = hostHud_->centreOf(control);
    return true;
  }
  LoginFormNode* form = gameHud_ ? gameHud_->loginForm() : nullptr;
  if (!form || !form->isRunning()) return false;
  out = form->centreOf(control);
  return true;
}

void DesktopHost::installHooks() {
  GameControllerService* games = GameControllerService::getInstance();
  std::weak_ptr<DesktopHost*> weak = self_;
  // Each hook reaches the host through `weak`: a hook the core calls after the host is gone
  // does nothing.
  auto with = [weak](auto body) {
    // The generic parameter list lets one wrapper serve hooks of different signatures; each body
    // gets the host first and then the hook's own arguments.
    return [weak, body](auto&&... args) {
      auto self = weak.lock();
      if (self && *self) body(**self, args...);
    };
  };
  games->setToastController(with([](DesktopHost& h, const char* text, float seconds) { h.onToast(text, seconds); }));
  games->setFertilizationController(with([](DesktopHost& h, double fertilizer) {
    HostOverlay::DialogState& d = h.overlay_->dialog();
    // Starts from a fresh state, so no amount or order number is left over from an earlier dialog.
    d = HostOverlay::DialogState();
    d.kind = HostOverlay::Dialog::FERTILIZATION;
    d.fertilizer = fertilizer;
    // Proposes whole units, at most 10: 37.8 gives 10, 4.7 gives 4, and 0.6 gives 0, which
    // confirm() refuses until the amount is raised. NaN and infinity also give 0.
    d.amount = std::isfinite(fertilizer) && fertilizer >= 1 ? std::min(10.0, std::floor(fertilizer)) : 0;
    printLine("dialog: fertilization fertilizer=" + number(fertilizer) + " amount=" + number(d.amount));
  }));
  games->setLoginController(with([](DesktopHost& h) { h.openLoginForm(); }));
  games->setLoadingController(
      with([](DesktopHost& h, const char* text) {
        // Building a std::string from a null pointer is undefined, so null becomes empty text here
        // and in the other hooks.
        std::string t = text ? text : "";
        if (h.hostHud_) h.hostHud_->showLoading(t);
        if (h.gameHud_) h.gameHud_->showLoading(t);
        printLine("loading: " + t);
      }),
      with([](DesktopHost& h) {
        if (h.hostHud_) h.hostHud_->hideLoading();
        if (h.gameHud_) h.gameHud_->hideLoading();
      }));
  games->setResumptionIntegralDialogController(
      with([](DesktopHost& h, int grade, const char* orderNo, double points, double fruiting) {
        HostOverlay::DialogState& d = h.overlay_->dialog();
        d = HostOverlay::DialogState();
        d.kind = HostOverlay::Dialog::EXCHANGE;
        d.grade = grade;
        d.orderNo = orderNo ? orderNo : "";
        d.points = points;
        d.exchangeable = fruiting;
        // Proposes everything that can be exchanged, fractions included: 12.5 starts at 12.5,
        // where the fertilization dialog would start at 10.
        d.amount = std::isfinite(fruiting) && fruiting > 0 ? fruiting : 0;
        printLine("dialog: exchange grade=" + std::to_string(grade) + " order=" + d.orderNo +
                  " points=" + number(points) + " exchangeable=" + number(fruiting));
      }));
  games->setWebViewController(with([](DesktopHost& h, const char* url) { h.onWebView(url); }));
  // The game's own HUD hides and shows itself around its dialogs.
  games->setUIController(with([](DesktopHost& h) {
                           if (h.hostHud_) h.hostHud_->setStatusVisible(true);
                         }),
                         with([](DesktopHost& h) {
                           if (h.hostHud_) h.hostHud_->setStatusVisible(false);
                         }));
  games->setUpdateUserController(with([](DesktopHost& h, const char* json) { h.onUpdateUser(json); }));
}

void DesktopHost::advance(float dt) {
  overlay_->advance(dt);
  if (hostHud_) hostHud_->advance(dt);
  // xdg-open may outlive a frame or many (some browsers keep it waiting); reap without blocking.
  for (size_t i = 0; i < children_.size();) {
    // With WNOHANG the result is 0 while the process still runs, its pid once it is reaped, and -1
    // on an error such as no such child. The last two both drop the entry, so no pid is waited for
    // again after it is gone.
    if (waitpid(children_[i], nullptr, WNOHANG) != 0) {
      // erase moves the next pid into slot i, so i must not advance here.
      children_.erase(children_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  attachToRunningScene();
}

// Runs every frame because the game may have changed scenes since the last one. Before the launch
// there is no running scene; the call from install() then returns and a later one attaches the
// nodes.
void DesktopHost::attachToRunningScene() {
  engine::Scene* scene = engine::Stage::getInstance()->getRunningScene();
  if (!scene || !overlay_) return;
  if (overlay_->getParent() != scene) {
    // Without cleanup: the overlay has nothing to clean, and keeps its state.
    if (overlay_->getParent()) overlay_->removeFromParentAndCleanup(false);
    scene->addChild(overlay_.get(), kOverlayZ, "vkplay_host_overlay");
  }
  // Repeated even when the parent is unchanged, so the overlay follows a change of the visible
  // area.
  overlay_->fitToView();
  if (hostHud_) {
    if (hostHud_->getParent() != scene) {
      if (hostHud_->getParent()) hostHud_->removeFromParentAndCleanup(false);
      scene->addChild(hostHud_.get(), kHostHudZ, "vkplay_host_hud");
    }
    hostHud_->fitToView();
    // The stand-ins replace the game's own HUD, which the launch put on the main scene.
    if (MainSceneHud::view()) MainSceneHud::detach();
  }
}

// Serves the core's hook as well as the host's own login and dialog results, so toastLog_ holds
// them all.
void DesktopHost::onToast(const char* text, float seconds) {
  std::string t = text ? text : "";
  toastLog_.push_back(t);
  overlay_->addToast(t, seconds);
  printLine("toast: " + t);
}

// Can be reached both by the logout event and by an empty profile. Each step just resets state, so
// running twice ends the same as running once.
void DesktopHost::onLoggedOut() {
  if (hostHud_) hostHud_->setStatus("未登录");
  profile_.reset();
  // The session is over: a dialog that belongs to it must not act on the next one.
  closeDialog();
}

// Empty input means logged out. Text that does not parse leaves the previous profile and status
// line as they were, and only a parsed profile replaces them.
void DesktopHost::onUpdateUser(const char* profileJson) {
  std::string json = profileJson ? profileJson : "";
  if (json.empty()) {
    onLoggedOut();
    printLine("user: none");
    return;
  }
  std::unique_ptr<UserInfo> profile = parseUserInfo(json);
  if (!profile) {
    printLine("user: unreadable profile");
    return;
  }
  std::string name = profile->nickName.empty() ? profile->phone : profile->nickName;
  if (hostHud_) {
    hostHud_->setStatus(name + "  积分 " + number(profile->villagePoint) + "  肥料 " +
                        number(profile->villageFertilizer) + "  元宝 " + number(profile->yuanBao));
  }
  // The move leaves `profile` null, so the status line is built before it and the printed line
  // reads through profile_.
  profile_ = std::move(profile);
  const UserInfo* p = profile_.get();
  printLine("user: " + name + " points=" + number(p->villagePoint) + " fertilizer=" +
            number(p->villageFertilizer) + " yuanBao=" + number(p->yuanBao));
}

// Only xdg-open receives the URL with its token; the output, webLog_ and the overlay get the
// redacted form. The pid is kept so that advance() can reap the process.
void DesktopHost::onWebView(const char* url) {
  std::string u = url ? url : "";
  printLine("web: " + redactToken(u));
  webLog_.push_back(redactToken(u));
  overlay_->showWebLink(redactToken(u));
  if (config_.openLinks && !u.empty()) {
    pid_t pid = openExternally(u);
    if (pid > 0) children_.push_back(pid);
  }
}

// A call while the form is open keeps what has been typed. A fresh opening clears the password and
// the message but keeps the phone, so focus starts on the password when a phone is remembered.
void DesktopHost::openLoginForm() {
  LoginFormState& form = *form_;
  if (!form.open) {
    form.open = true;
    form.password.clear();
    form.message.clear();
    form.focus = form.phone.empty() ? LoginFormState::Field::PHONE : LoginFormState::Field::PASSWORD;
  }
  if (gameHud_) gameHud_->openLogin();
  printLine("login: screen shown");
}

void DesktopHost::closeLoginForm() {
  form_->open = false;
  form_->password.clear();
  form_->message.clear();
  if (gameHud_) gameHud_->closeLogin();
}

// The pending flag is set before the request because the reply clears it. On failure the form
// stays open with its fields intact for another try; on success closeLoginForm() clears the
// password and keeps the phone.
void DesktopHost::login(const std::string& phone, const std::string& password) {
  loginPending_ = true;
  form_->phone = phone;
  printLine("login: " + phone);
  std::weak_ptr<DesktopHost*> weak = self_;
  UserService::login(phone, password, [weak](bool ok, const char* message) {
    auto self = weak.lock();
    if (!self || !*self) return;
    DesktopHost& h = **self;
    h.loginPending_ = false;
    std::string m = message ? message : "";
    if (ok) {
      h.closeLoginForm();
      printLine("login: ok");
    } else {
      h.form_->message = m;
      printLine("login: failed: " + m);
      h.onToast(m.c_str(), 2.0f);
    }
  });
}

// The profile and the status line are not cleared here but in onLoggedOut().
void DesktopHost::logout() {
  printLine("logout");
  closeDialog();
  UserService::loginOut();
}

void DesktopHost::closeDialog() {
  overlay_->dialog() = HostOverlay::DialogState();
}

// The core's message is used only on failure; a null or empty one falls back to a general text.
void DesktopHost::toastOutcome(bool ok, const char* message, const char* success) {
  std::string text = ok ? success : (message && *message ? message : "操作失败");
  onToast(text.c_str(), 2.0f);
}

// An open login form comes before an overlay dialog, and `amount` is then ignored. True means that
// the action was started; its outcome arrives later in the callback and is shown as a toast.
bool DesktopHost::confirm(double amount, std::string& error) {
  LoginFormState& form = *form_;
  if (form.open) {
    if (form.phone.empty() || form.password.empty()) {
      form.message = "请输入手机号和密码";
      error = "the login form needs a phone and a password";
      return false;
    }
    login(form.phone, form.password);
    return true;
  }
  // A copy, because closeDialog() below resets the overlay's state while the amount and order
  // number are still needed. It also leaves the shown amount untouched when the new one is
  // refused.
  HostOverlay::DialogState d = overlay_->dialog();
  if (d.kind == HostOverlay::Dialog::NONE) {
    error = "no host dialog is open";
    return false;
  }
  if (amount >= 0) d.amount = amount;
  double limit = d.kind == HostOverlay::Dialog::FERTILIZATION ? d.fertilizer : d.exchangeable;
  // The finite test is needed because NaN would pass both comparisons. With a limit of 4.7, 4.7 is
  // accepted while 5 and 0 are refused.
  if (!std::isfinite(d.amount) || d.amount <= 0 || d.amount > limit) {
    error = "amount " + number(d.amount) + " is outside 0.." + number(limit);
    return false;
  }
  // Closed before the request goes out, so a second confirm finds no dialog and cannot send the
  // same operation twice.
  closeDialog();
  std::weak_ptr<DesktopHost*> weak = self_;
  // A counter rather than a flag, because another dialog can be confirmed before the first reply;
  // each reply takes off one.
  ++operationsPending_;
  GameControllerService* games = GameControllerService::getInstance();
  if (d.kind == HostOverlay::Dialog::FERTILIZATION) {
    printLine("fertilization: " + number(d.amount));
    games->doFertilization(d.amount, [weak](bool ok, const char* message) {
      auto self = weak.lock();
      if (!self || !*self) return;
      --(*self)->operationsPending_;
      printLine(std::string("fertilization: ") + (ok ? "ok" : "failed"));
      (*self)->toastOutcome(ok, message, "施肥成功");
    });
  } else {
    printLine("exchange: " + d.orderNo + " " + number(d.amount));
    double exchanged = d.amount;
    games->doResumptionIntegral(d.orderNo, d.amount, [weak, exchanged](bool ok, const char* message) {
      auto self = weak.lock();
      if (!self || !*self) return;
      --(*self)->operationsPending_;
      printLine(std::string("exchange: ") + (ok ? "ok" : "failed"));
      // The phone app credits the exchanged points to the loaded profile itself (its
      // account-update call); the backend has done the same on its side.
      if (ok) {
        // Without a loaded profile there is nothing to credit. Otherwise 100 points and an
        // exchange of 12.5 give 112.5, which is then saved.
        if (UserInfo* profile = UserService::getUserInfo()) {
          profile->villagePoint += exchanged;
          UserService::saveUserInfo(profile);
        }
      }
      (*self)->toastOutcome(ok, message, "兑换成功");
    });
  }
  return true;
}

// Uses the same precedence as confirm(): with the login form open, an overlay dialog stays as it
// is.
bool DesktopHost::cancel(std::string& error) {
  if (form_->open) {
    closeLoginForm();
    printLine("login: closed");
    return true;
  }
  if (overlay_->dialog().kind == HostOverlay::Dialog::NONE) {
    error = "no host dialog is open";
    return false;
  }
  closeDialog();
  printLine("dialog: cancelled");
  return true;
}

void DesktopHost::onControl(HostOverlay::Control control) {
  std::string error;
  // A reference, so the steps below change the amount that the dialog shows.
  HostOverlay::DialogState& d = overlay_->dialog();
  double step = 1;
  switch (control) {
    case HostOverlay::Control::DIALOG_MINUS:
      // Stops at zero: 1.5 goes to 0.5 and then to 0.
      d.amount = std::max(0.0, d.amount - step);
      break;
    case HostOverlay::Control::DIALOG_PLUS: {
      double limit = d.kind == HostOverlay::Dialog::FERTILIZATION ? d.fertilizer : d.exchangeable;
      // Stops at the limit even when that is no whole step: with 12.5 available, 12 goes to 12.5.
      d.amount = std::min(limit, d.amount + step);
      break;
    }
    case HostOverlay::Control::DIALOG_CONFIRM:
      // The negative amount makes confirm() use the one on display.
      if (!confirm(-1, error)) printLine("dialog: " + error);
      break;
    case HostOverlay::Control::DIALOG_CANCEL:
      cancel(error);
      break;
    case HostOverlay::Control::NONE:
      break;
  }
}

// Touching a field only moves the focus, which decides the string that typeText() and backspace()
// edit. Submit goes through confirm(), which checks for empty fields.
void DesktopHost::onLoginControl(LoginFormNode::Control control) {
  std::string error;
  switch (control) {
    case LoginFormNode::Control::PHONE:
      form_->focus = LoginFormState::Field::PHONE;
      break;
    case LoginFormNode::Control::PASSWORD:
      form_->focus = LoginFormState::Field::PASSWORD;
      break;
    case LoginFormNode::Control::SUBMIT:
      if (!confirm(-1, error)) printLine("login: " + error);
      break;
    case LoginFormNode::Control::CANCEL:
      cancel(error);
      break;
    case LoginFormNode::Control::NONE:
      break;
  }
}

void DesktopHost::typeText(const std::string& utf8) {
  LoginFormState& form = *form_;
  if (!form.open) return;
  std::string& field = form.focus == LoginFormState::Field::PHONE ? form.phone : form.password;
  // The limit is 64 bytes, not characters. Input that would exceed it is refused whole, so no
  // character is cut: a 3-byte one added to 63 bytes changes nothing.
  if (field.size() + utf8.size() <= 64) field += utf8;
}

void DesktopHost::backspace() {
  LoginFormState& form = *form_;
  if (!form.open) return;
  removeLastUtf8Char(form.focus == LoginFormState::Field::PHONE ? form.phone : form.password);
}

void DesktopHost::nextField() {
  LoginFormState& form = *form_;
  form.focus = form.focus == LoginFormState::Field::PHONE ? LoginFormState::Field::PASSWORD : LoginFormState::Field::PHONE;
}

}  // namespace vkplay
