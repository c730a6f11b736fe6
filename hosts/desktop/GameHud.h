// GameHud: the game's own HUD family on the desktop, put up the way a phone host would: the
// overlay GameMainView (user data bar and menu bar) on the game's main scene, the LoadDialog as
// the loading indicator, LoginScene (with the host's login form on its content panel) as the
// login screen, and the coins of CoinAnimationLayer thrown from a harvested crop to the points
// box of the bar.
//
// The loading dialog follows the running scene: it is wanted or not, and sync() (once a frame)
// puts it on whatever scene runs, since the game asks for it while its main scene is still
// being made and may ask again while the login scene runs. A cross-fade in progress gets none
// (it dispatches no touches).
// Main thread only. The nodes belong to the scene graph; this object holds them weakly.
#pragma once

#include <memory>
#include <string>

#include "engine/base/Types.h"
#include "engine/base/WeakPtr.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

class CoinAnimationLayer;
class GameMainView;
class LoginScene;
struct UserInfo;

namespace vkplay {

class LoginFormNode;
struct LoginFormState;

class GameHud {
 public:
  // Above the map and its lands (z 0..700 on the map), below the game's modal dialogs (900).
  static constexpr int kHudZ = 800;
  static constexpr int kCoinZ = 850;
  static constexpr const char* kHudName = "game_hud";
  static constexpr const char* kCoinLayerName = "coin_layer";
  static constexpr int kCoinCount = 9;

  explicit GameHud(std::shared_ptr<const LoginFormState> form);
  ~GameHud();
  GameHud(const GameHud&) = delete;
  GameHud& operator=(const GameHud&) = delete;

  // Puts the HUD and the coin layer on `scene` (the game's main scene) once; false when the
  // HUD cannot be made. `profile` (may be null) is shown at once through the profile event.
  bool attach(engine::Scene* scene, UserInfo* profile);
  bool isAttached() const { return view_.get() != nullptr; }
  GameMainView* view() const { return view_.get(); }
  // Removes what attach added (the HUD stays usable for a later attach).
  void detach();

  // Dispatches USER_INFO_CHANGE_EVENT with `profile` (null: logged out); every UserDataView
  // listening shows it.
  static void showProfile(UserInfo* profile);
  // The game's hideUI/showUI around its own dialogs.
  void setVisible(bool visible);

  void showLoading(const std::string& text);
  void hideLoading();
  bool isLoadingWanted() const { return loadingWanted_; }
  // Keeps the loading dialog on the running scene (see above).
  void sync();

  // Pushes the login scene with the form on its content panel (once; a second call while it
  // is up does nothing); closeLogin pops it when it is the running scene or fading in.
  void openLogin();
  void closeLogin();
  // The form on the login scene, or null when no login scene is up.
  LoginFormNode* loginForm() const { return formNode_.get(); }
  bool isLoginSceneRunning() const;

  // Throws the coins from `fromWorld` to the points box of the bar. False when the HUD is not
  // attached or the bar has no points box.
  bool throwCoins(const engine::Vec2& fromWorld);
  // The points box's centre in world space (design units), or false.
  bool pointsBoxCentre(engine::Vec2& out) const;

 private:
  std::shared_ptr<const LoginFormState> form_;
  engine::WeakPtr<engine::Scene> scene_;
  engine::WeakPtr<GameMainView> view_;
  engine::WeakPtr<CoinAnimationLayer> coins_;
  engine::WeakPtr<LoginScene> loginScene_;
  engine::WeakPtr<LoginFormNode> formNode_;
  engine::WeakPtr<engine::Scene> loadingScene_;  // where the loading dialog is now
  bool loadingWanted_ = false;
  std::string loadingText_;
};

}  // namespace vkplay
