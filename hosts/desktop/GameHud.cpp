// The game's own screens as the desktop host shows them.
#include "hosts/desktop/GameHud.h"

#include "core/hud/HostScreens.h"
#include "core/hud/LoginScene.h"
#include "core/hud/MainSceneHud.h"
#include "engine/ui/Layout.h"
#include "hosts/desktop/LoginFormNode.h"

namespace vkplay {

// Passes the host's loading and login requests on to the core's HostScreens and puts the host's
// form on the login scene's panel. The form node reads the state shared here, while formNode_ only
// watches it and does not keep it alive.
GameHud::GameHud(std::shared_ptr<const LoginFormState> form) : form_(std::move(form)) {}

GameHud::~GameHud() = default;

GameMainView* GameHud::view() const { return MainSceneHud::view(); }

void GameHud::showLoading(const std::string& text) { HostScreens::showLoading(text); }

void GameHud::hideLoading() { HostScreens::hideLoading(); }

bool GameHud::isLoadingWanted() const { return HostScreens::isLoadingWanted(); }

void GameHud::openLogin() {
  if (HostScreens::loginScene()) return;
  LoginScene* scene = HostScreens::openLogin();
  engine::ui::Layout* panel = scene ? scene->getContentPanel() : nullptr;
  LoginFormNode* form = panel ? LoginFormNode::create(form_) : nullptr;
  if (form) {
    // Takes the panel's size, so the form is laid out over the whole panel.
    form->setContentSize(panel->getContentSize());
    panel->addChild(form, 10);
    formNode_ = form;
  }
}

bool GameHud::isLoginSceneRunning() const { return HostScreens::isLoginSceneRunning(); }

void GameHud::closeLogin() {
  HostScreens::closeLogin();
  // Cleared at once, so loginForm() returns null from here on, whenever the node itself is freed.
  formNode_.reset();
}

}  // namespace vkplay
