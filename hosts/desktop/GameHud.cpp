// The game's HUD family as the desktop host shows it.
#include "hosts/desktop/GameHud.h"

#include "core/hud/CoinAnimationLayer.h"
#include "core/hud/GameMainView.h"
#include "core/hud/LoadDialog.h"
#include "core/hud/LoginScene.h"
#include "core/hud/UserDataView.h"
#include "core/services/EventManage.h"
#include "engine/actions/TransitionCrossFade.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/ui/Layout.h"
#include "hosts/desktop/LoginFormNode.h"

namespace vkplay {

using engine::Stage;
using engine::Vec2;

GameHud::GameHud(std::shared_ptr<const LoginFormState> form) : form_(std::move(form)) {}

// Runs the same removal as an explicit detach(), so destroying this object takes the HUD and the
// coin layer off a scene that is still alive.
GameHud::~GameHud() { detach(); }

bool GameHud::attach(engine::Scene* scene, UserInfo* profile) {
  if (!scene) return false;
  // The pointer is weak: if the view was destroyed together with its scene, this test fails and a
  // new HUD is built. While the view lives, the call returns early and `profile` is not
  // dispatched.
  if (view_.get()) return true;
  GameMainView* view = GameMainView::create();
  if (!view) return false;
  view->setName(kHudName);
  scene->addChild(view, kHudZ);
  // The coin layer is optional. Without it the HUD still counts as attached and throwCoins()
  // returns false.
  CoinAnimationLayer* coins = CoinAnimationLayer::create();
  if (coins) {
    // The coins are thrown by the host; a touch on the village must not throw any.
    coins->setTouchEnabled(false);
    coins->setName(kCoinLayerName);
    scene->addChild(coins, kCoinZ);
  }
  scene_ = scene;
  view_ = view;
  coins_ = coins;
  // The event reaches only listeners that already exist, so the profile goes out after the view
  // has been made and added.
  showProfile(profile);
  return true;
}

void GameHud::detach() {
  // A null here means the scene graph has already freed the node, so there is nothing left to
  // remove.
  if (GameMainView* view = view_.get()) view->removeFromParentAndCleanup(true);
  if (CoinAnimationLayer* coins = coins_.get()) coins->removeFromParentAndCleanup(true);
  view_.reset();
  coins_.reset();
  scene_.reset();
}

void GameHud::showProfile(UserInfo* profile) { EventManage::dispatchUserInfoChange(profile); }

void GameHud::setVisible(bool visible) {
  if (GameMainView* view = view_.get()) view->setVisible(visible);
}

void GameHud::showLoading(const std::string& text) {
  loadingWanted_ = true;
  loadingText_ = text;
  sync();
}

void GameHud::hideLoading() {
  loadingWanted_ = false;
  loadingText_.clear();
  sync();
}

void GameHud::sync() {
  engine::Scene* running = Stage::getInstance()->getRunningScene();
  // During a cross-fade the running scene is the transition itself. No scene is wanted then, so a
  // dialog already up is taken down, and a sync() after the fade puts it on the new scene.
  bool fading = dynamic_cast<engine::TransitionCrossFade*>(running) != nullptr;
  engine::Scene* wantedOn = loadingWanted_ && !fading ? running : nullptr;
  engine::Scene* shownOn = loadingScene_.get();
  // The name lookup notices a dialog that was removed without going through this object. The stale
  // record is cleared, and if loading is still wanted the block below shows the dialog again in
  // the same call.
  if (shownOn && (shownOn != wantedOn || !shownOn->getChildByName(LoadDialog::kName))) {
    LoadDialog::hide(shownOn);
    loadingScene_.reset();
    shownOn = nullptr;
  }
  if (wantedOn && !shownOn) {
    LoadDialog::show(wantedOn, loadingText_);
    // Recorded only if the dialog is really on the scene, so a failed show is tried again at the
    // next sync().
    if (wantedOn->getChildByName(LoadDialog::kName)) loadingScene_ = wantedOn;
  }
}

void GameHud::openLogin() {
  if (loginScene_.get()) return;
  LoginScene* scene = LoginScene::create();
  if (!scene) return;
  engine::ui::Layout* panel = scene->getContentPanel();
  LoginFormNode* form = LoginFormNode::create(form_);
  if (panel && form) {
    form->setContentSize(panel->getContentSize());
    panel->addChild(form, 10);
    formNode_ = form;
  }
  loginScene_ = scene;
  Stage::getInstance()->pushScene(engine::TransitionCrossFade::create(LoginScene::kFadeSeconds, scene));
}

bool GameHud::isLoginSceneRunning() const {
  LoginScene* scene = loginScene_.get();
  // False while the login scene is still fading in, because the transition is the running scene
  // until the fade ends.
  return scene && Stage::getInstance()->getRunningScene() == scene;
}

void GameHud::closeLogin() {
  LoginScene* scene = loginScene_.get();
  if (!scene) return;
  engine::Scene* running = Stage::getInstance()->getRunningScene();
  auto* fade = dynamic_cast<engine::TransitionCrossFade*>(running);
  // Only our own scene is popped: whatever else runs stays.
  if (running == scene || (fade && fade->getInScene() == scene)) Stage::getInstance()->popScene();
  // Dropped even if nothing was popped, so that a later openLogin() can push a new scene.
  loginScene_.reset();
  formNode_.reset();
}

bool GameHud::pointsBoxCentre(Vec2& out) const {
  GameMainView* view = view_.get();
  UserDataView* bar = view ? view->getUserDataView() : nullptr;
  engine::Node* box = bar ? bar->getChildByTag(UserDataView::kIntegralTag) : nullptr;
  if (!box) return false;
  const engine::Size& size = box->getContentSize();
  // The point is in the box's own space, so half its size is the centre: a box of 80 by 30 gives
  // (40, 15) before the conversion.
  out = box->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
  return true;
}

bool GameHud::throwCoins(const Vec2& fromWorld) {
  CoinAnimationLayer* coins = coins_.get();
  Vec2 target;
  if (!coins || !pointsBoxCentre(target)) return false;
  // Both ends arrive in world space and are converted to the coin layer's space, so the flight
  // stays right wherever the layer sits.
  CoinAnimationLayer::runCoinAinm(coins, coins->convertToNodeSpace(fromWorld), coins->convertToNodeSpace(target),
                                  kCoinCount, 1.0f);
  return true;
}

}  // namespace vkplay
