// MainSceneHud: the game's HUD on its main scene, put up by the launch for every host alike (a
// phone host cannot make nodes of its own): the overlay GameMainView (user data bar and menu
// bar) and the coin layer (CoinAnimationLayer) above the map. The bar shows the loaded profile
// when it goes up and follows every later profile save and removal through
// USER_INFO_CHANGE_EVENT; the overlay hides while the game hides the host's UI around its own
// dialogs (GameControllerService::hideUI/showUI); a harvest throws coins from the crop to the
// points box.
//
// The nodes belong to the scene graph; this module holds them weakly (the last attach wins),
// so every operation is a no-op when they are gone. Main thread only.
#pragma once

#include "engine/base/Types.h"

namespace engine {
class Scene;
}  // namespace engine

class CoinAnimationLayer;
class GameMainView;

class MainSceneHud {
 public:
  // Above the map and its lands (z 0..700 on the map), below the game's modal dialogs (900).
  static constexpr int kHudZ = 800;
  static constexpr int kCoinZ = 850;
  static constexpr const char* kHudName = "game_hud";
  static constexpr const char* kCoinLayerName = "coin_layer";
  static constexpr int kCoinCount = 9;

  // Puts the overlay and the coin layer on `scene` unless it has them, showing the loaded
  // profile (UserService::getUserInfo, the logged-out look without one). False when the scene
  // is null or the overlay cannot be made.
  static bool attach(engine::Scene* scene);
  // Takes both off their scene (with cleanup).
  static void detach();

  static GameMainView* view();
  static CoinAnimationLayer* coinLayer();
  static void setVisible(bool visible);

  // The points box's centre in world space (design units), or false.
  static bool pointsBoxCentre(engine::Vec2& out);
  // Throws kCoinCount coins from `fromWorld` to the points box; false without a HUD on stage.
  static bool throwCoins(const engine::Vec2& fromWorld);

  MainSceneHud() = delete;
};
