// The game's HUD on its main scene.
#include "core/hud/MainSceneHud.h"

#include "core/hud/CoinAnimationLayer.h"
#include "core/hud/GameMainView.h"
#include "core/hud/UserDataView.h"
#include "core/services/UserService.h"
#include "engine/base/Scene.h"
#include "engine/base/WeakPtr.h"

namespace {
// The static sits inside the function so that it is built on first use, not in the unspecified
// order of static initialisation across source files.
engine::WeakPtr<GameMainView>& viewHandle() {
  static engine::WeakPtr<GameMainView> handle;
  return handle;
}
engine::WeakPtr<CoinAnimationLayer>& coinHandle() {
  static engine::WeakPtr<CoinAnimationLayer> handle;
  return handle;
}
}  // namespace

// Safe to repeat on one scene: the children are looked up by name and reused. A child of that name
// but another type fails the cast and counts as missing. The result speaks for the overlay alone;
// without a coin layer it is still true, and throwCoins then returns false.
bool MainSceneHud::attach(engine::Scene* scene) {
  if (!scene) return false;
  GameMainView* view = dynamic_cast<GameMainView*>(scene->getChildByName(kHudName));
  if (!view) {
    view = GameMainView::create();
    if (!view) return false;
    view->setName(kHudName);
    scene->addChild(view, kHudZ);
    // Only a new overlay is filled here; one found on the scene already shows its profile and
    // follows the change events.
    if (UserDataView* bar = view->getUserDataView()) {
      UserInfo* profile = UserService::getUserInfo();
      bar->initBasicView(profile);
      bar->initAssetView(profile);
    }
  }
  viewHandle() = view;
  auto* coins = dynamic_cast<CoinAnimationLayer*>(scene->getChildByName(kCoinLayerName));
  if (!coins) {
    coins = CoinAnimationLayer::create();
    if (coins) {
      // The game throws the coins; a touch on the village must not throw any.
      coins->setTouchEnabled(false);
      coins->setName(kCoinLayerName);
      scene->addChild(coins, kCoinZ);
    }
  }
  // Stored even when null, so the handle cannot go on pointing at the coin layer of an earlier
  // scene.
  coinHandle() = coins;
  return true;
}

void MainSceneHud::detach() {
  if (GameMainView* view = viewHandle().get()) view->removeFromParentAndCleanup(true);
  if (CoinAnimationLayer* coins = coinHandle().get()) coins->removeFromParentAndCleanup(true);
  // Removal only drops the parent's reference; if something else still retains a node, its handle
  // would stay live without this reset.
  viewHandle().reset();
  coinHandle().reset();
}

GameMainView* MainSceneHud::view() { return viewHandle().get(); }

CoinAnimationLayer* MainSceneHud::coinLayer() { return coinHandle().get(); }

void MainSceneHud::setVisible(bool visible) {
  if (GameMainView* view = viewHandle().get()) view->setVisible(visible);
}

// Finds the box by its tag, takes the middle in the box's own coordinates, (45, 13) for a box of
// 90 by 26, and converts that to world space. On false `out` is left untouched.
bool MainSceneHud::pointsBoxCentre(engine::Vec2& out) {
  GameMainView* view = viewHandle().get();
  UserDataView* bar = view ? view->getUserDataView() : nullptr;
  engine::Node* box = bar ? bar->getChildByTag(UserDataView::kIntegralTag) : nullptr;
  if (!box) return false;
  const engine::Size& size = box->getContentSize();
  out = box->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
  return true;
}

bool MainSceneHud::throwCoins(const engine::Vec2& fromWorld) {
  CoinAnimationLayer* coins = coinHandle().get();
  engine::Vec2 target;
  // The layer must still have a parent, since a layer taken off its scene may live on. Both end
  // points then go from world space into the layer's own space.
  if (!coins || !coins->getParent() || !pointsBoxCentre(target)) return false;
  CoinAnimationLayer::runCoinAinm(coins, coins->convertToNodeSpace(fromWorld), coins->convertToNodeSpace(target),
                                  kCoinCount, 1.0f);
  return true;
}
