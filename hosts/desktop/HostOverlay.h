// HostOverlay: what the desktop host shows of its own above the game — toasts, the loading
// indicator, the login form, the manure and point-exchange dialogs and a status line. It plays
// the part of the phone app's native screens, drawn with the engine so screenshots show it.
//
// The node holds plain state that DesktopHost changes; it draws itself in draw() (no children,
// no actions, no schedules, no listeners of its own), so it can move from one running scene to
// the next without losing anything when a scene is cleaned up. Time (toasts, the spinner)
// advances only through advance(dt), called once per frame by the host's loop.
// Layout is in design units inside the visible area; hit() answers which control a point
// (design units, scene space) falls on, with the same rectangles that draw() uses.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Node.h"

namespace vkplay {

class HostOverlay : public engine::Node {
 public:
  enum class Dialog { NONE, FERTILIZATION, EXCHANGE };
  enum class Field { PHONE, PASSWORD };
  enum class Control {
    NONE,
    LOGIN_PHONE,
    LOGIN_PASSWORD,
    LOGIN_SUBMIT,
    LOGIN_CANCEL,
    DIALOG_MINUS,
    DIALOG_PLUS,
    DIALOG_CONFIRM,
    DIALOG_CANCEL,
  };

  struct Toast {
    std::string text;
    float remaining = 0.f;  // seconds of game time
  };
  struct LoginForm {
    bool open = false;
    std::string phone;
    std::string password;
    Field focus = Field::PHONE;
    std::string message;  // the last failure, shown under the button
  };
  struct DialogState {
    Dialog kind = Dialog::NONE;
    double fertilizer = 0;  // the player's manure stock (manure dialog)
    int grade = 0;          // the crop's land kind (exchange dialog)
    std::string orderNo;
    double points = 0;      // the player's points (exchange dialog)
    double exchangeable = 0;
    double amount = 0;      // what confirming spreads or exchanges
  };

  static HostOverlay* create();
  const char* typeName() const override { return "HostOverlay"; }
  void draw(engine::Renderer& renderer, const engine::AffineTransform& nodeToWorld,
            uint8_t opacity) override;

  // Fits the node to the View's visible area (after the design resolution is set).
  void fitToView();
  void advance(float dt);

  void addToast(const std::string& text, float seconds);
  const std::vector<Toast>& toasts() const { return toasts_; }
  void showLoading(const std::string& text);
  void hideLoading();
  bool isLoading() const { return loading_; }
  const std::string& loadingText() const { return loadingText_; }
  void setStatus(const std::string& text) { status_ = text; }
  const std::string& status() const { return status_; }
  void setStatusVisible(bool visible) { statusVisible_ = visible; }
  bool isStatusVisible() const { return statusVisible_; }

  LoginForm& login() { return login_; }
  const LoginForm& login() const { return login_; }
  DialogState& dialog() { return dialog_; }
  const DialogState& dialog() const { return dialog_; }

  // A modal part (loading, login form, a dialog) is up: touches go to the host, not the game.
  bool isModal() const { return loading_ || login_.open || dialog_.kind != Dialog::NONE; }
  // The control under `scenePoint`, among those that are up now (loading hides the rest).
  Control hit(const engine::Vec2& scenePoint) const;
  // Centre of a control in scene space, for scripts and tests.
  engine::Vec2 centreOf(Control control) const;

 private:
  HostOverlay() = default;
  engine::Rect rectOf(Control control) const;
  engine::Rect panelRect(float height) const;

  std::vector<Toast> toasts_;
  bool loading_ = false;
  std::string loadingText_;
  float clock_ = 0.f;
  std::string status_;
  bool statusVisible_ = true;
  LoginForm login_;
  DialogState dialog_;
};

}  // namespace vkplay
