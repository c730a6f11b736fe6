// HostHud: the desktop host's own stand-ins for the game's HUD, shown with `--hud host` for
// comparison: a status line with the player's balances, a spinner as the loading indicator and
// the login form on a panel over the game. With the game's HUD (the default) none of it is
// drawn: the game's UserDataView, LoadDialog and LoginScene take these parts.
//
// Like HostOverlay it holds plain state that DesktopHost changes and draws itself in draw() (no
// children, actions or listeners), so it moves from one running scene to the next unchanged.
// The spinner's clock advances only through advance(dt). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/base/Node.h"
#include "hosts/desktop/LoginFormNode.h"

namespace vkplay {

class HostHud : public engine::Node {
 public:
  // Autoreleased; draws the login form of `form` (shared with the host) while it is open.
  static HostHud* create(std::shared_ptr<const LoginFormState> form);
  const char* typeName() const override { return "HostHud"; }
  void draw(engine::Renderer& renderer, const engine::AffineTransform& nodeToWorld,
            uint8_t opacity) override;

  // Fits the node to the View's visible area (after the design resolution is set).
  void fitToView();
  void advance(float dt);

  void showLoading(const std::string& text);
  void hideLoading();
  bool isLoading() const { return loading_; }
  const std::string& loadingText() const { return loadingText_; }
  void setStatus(const std::string& text) { status_ = text; }
  const std::string& status() const { return status_; }
  void setStatusVisible(bool visible) { statusVisible_ = visible; }
  bool isStatusVisible() const { return statusVisible_; }

  // Loading or the login form is up: touches go to the host, not the game.
  bool isModal() const { return loading_ || form_->open; }
  // The login control under `scenePoint` (none while loading covers the form).
  LoginFormNode::Control hit(const engine::Vec2& scenePoint) const;
  engine::Vec2 centreOf(LoginFormNode::Control control) const;

 private:
  HostHud() = default;
  engine::Rect formArea() const;

  std::shared_ptr<const LoginFormState> form_;
  bool loading_ = false;
  std::string loadingText_;
  float clock_ = 0.f;
  std::string status_;
  bool statusVisible_ = true;
};

}  // namespace vkplay
