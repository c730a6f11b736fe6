/*
 * Passes the core's requests to the hooks the host installed and sends the two farm operations to
 * the backend. The setters fill std::function fields, and each forwarding operation tests its
 * field before the call, since calling an empty std::function is an error. Sharing and web pages
 * first take the phone or the token from UserService. The farm operations return before the
 * backend's reply and report through their callback, but a refused amount is reported before they
 * return.
 */
#include "core/services/GameControllerService.h"

#include <cmath>

#include "core/backend/BackendService.h"
#include "core/backend/api/FruitingOperateApi.h"
#include "core/backend/api/SpreadManureApi.h"
#include "core/hud/MainSceneHud.h"
#include "core/services/UserService.h"
#include "vk/BuildSettings.h"

// The object is held by a plain pointer, so no destructor runs at exit and the hooks stay usable
// for code that runs late.
GameControllerService* GameControllerService::getInstance() {
  static GameControllerService* instance = new GameControllerService();
  return instance;
}

GameControllerService::GameControllerService() : webBaseUrl(vk::build::kWebUrl) {}

void GameControllerService::setToastController(ToastController hook) { toastController = std::move(hook); }
void GameControllerService::setShareController(ShareController hook) { shareController = std::move(hook); }
void GameControllerService::setLoginController(LoginController hook) { loginController = std::move(hook); }
void GameControllerService::setWebViewController(WebViewController hook) { webViewController = std::move(hook); }
void GameControllerService::setFertilizationController(FertilizationController hook) {
  fertilizationController = std::move(hook);
}
// The two hooks are replaced as a pair: an empty argument for one clears the hook set earlier.
void GameControllerService::setLoadingController(ShowLoadingController show, HideLoadingController hide) {
  showLoadingController = std::move(show);
  hideLoadingController = std::move(hide);
}
void GameControllerService::setResumptionIntegralDialogController(ResumptionIntegralDialogController hook) {
  resumptionIntegralDialogController = std::move(hook);
}
void GameControllerService::setUIController(ShowUIController show, HideUIController hide) {
  showUIController = std::move(show);
  hideUIController = std::move(hide);
}
void GameControllerService::setUpdateUserController(UpdateUserController hook) {
  updateUserController = std::move(hook);
}

void GameControllerService::setWebBaseUrl(std::string url) { webBaseUrl = std::move(url); }

// The game's own HUD comes and goes with the host's UI around the game's dialogs.
void GameControllerService::showUI() {
  // The HUD switches before the host is told, and also when no host hook is set.
  MainSceneHud::setVisible(true);
  if (showUIController) showUIController();
}
void GameControllerService::hideUI() {
  MainSceneHud::setVisible(false);
  if (hideUIController) hideUIController();
}
void GameControllerService::showLoading(const char* text) {
  if (showLoadingController) showLoadingController(text);
}
void GameControllerService::hideLoading() {
  if (hideLoadingController) hideLoadingController();
}
void GameControllerService::toast_long(const char* text) {
  if (toastController) toastController(text, 3.5f);
}
void GameControllerService::toast_short(const char* text) {
  if (toastController) toastController(text, 2.0f);
}
void GameControllerService::toLogin() {
  if (loginController) loginController();
}
void GameControllerService::updateUserData(const char* profileJson) {
  if (updateUserController) updateUserController(profileJson);
}
void GameControllerService::toFertilization(double villageFertilizer) {
  if (fertilizationController) fertilizationController(villageFertilizer);
}
void GameControllerService::toResumptionIntegral(int grade, const char* orderNo, double villagePoint,
                                                 double fruitingAmount) {
  if (resumptionIntegralDialogController) resumptionIntegralDialogController(grade, orderNo, villagePoint, fruitingAmount);
}

void GameControllerService::openShareView() {
  if (!shareController) return;
  if (UserInfo* profile = UserService::getUserInfo()) {
    // The text points into the loaded profile itself, so it lasts only until that profile is
    // replaced or removed. The hook's bool result is not used.
    shareController(profile->phone.c_str());
  } else {
    toLogin();
  }
}

void GameControllerService::openWebView(std::string path) {
  if (!webViewController) return;
  std::string url = webBaseUrl + path;
  // Only the path is searched for "?": "/shop" becomes "/shop?token=T" and "/shop?id=3" becomes
  // "/shop?id=3&token=T". When logged out the token is empty and the URL ends in "token=".
  url += path.find('?') != std::string::npos ? "&token=" : "?token=";
  url += UserService::getToken();
  webViewController(url.c_str());
}

void GameControllerService::doResumptionIntegral(std::string orderNo, double amount, CompletionCallback callback) {
  if (!std::isfinite(amount)) {
    if (callback) callback(false, kInvalidAmountMessage);
    return;
  }
  // Each closure keeps its own copy of the callback, because the reply can come after this method
  // has returned.
  auto onSuccess = [callback](const char* /*dataText*/) {
    if (callback) callback(true, "");
  };
  auto onError = [callback](int /*code*/, const char* message) {
    if (callback) callback(false, message);
  };
  BackendService::getInstance()->send(
      FruitingOperateApi::create(nullptr, amount, orderNo.c_str(), std::move(onSuccess), std::move(onError)));
}

void GameControllerService::doFertilization(double amount, CompletionCallback callback) {
  // Subtracting NaN would turn the balance into NaN, and every later subtraction would leave it
  // so.
  if (!std::isfinite(amount)) {
    if (callback) callback(false, kInvalidAmountMessage);
    return;
  }
  auto onSuccess = [callback, amount](const char* /*dataText*/) {
    // The profile is looked up when the reply arrives, since a refresh may have replaced the
    // object meanwhile and a pointer kept from the request would dangle. A stock of 50 with amount
    // 20 becomes 30 without a new profile request. With no profile loaded, the callback still
    // reports success.
    if (UserInfo* profile = UserService::getUserInfo()) {
      profile->villageFertilizer -= amount;
      // Saving runs event listeners and the host's hook, which may remove the profile, so the
      // pointer must not be used after this call.
      UserService::saveUserInfo(profile);
    }
    if (callback) callback(true, "");
  };
  auto onError = [callback](int /*code*/, const char* message) {
    if (callback) callback(false, message);
  };
  BackendService::getInstance()->send(SpreadManureApi::create(amount, nullptr, std::move(onSuccess), std::move(onError)));
}

void GameControllerService::doCancelResumptionIntegral(int /*id*/, CompletionCallback /*callback*/) {}

void GameControllerService::getFruitingRecoveryList(FruitingRecoveryListCallback /*callback*/) {}
