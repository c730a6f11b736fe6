// GameControllerService: the one way the core asks the host application for anything it
// cannot do itself (toasts, the loading indicator, the login screen, web pages, the manure and
// point-exchange dialogs, hiding/showing the host UI, profile updates), plus the two farm
// operations the host confirms in its dialogs (point exchange and manure spreading).
//
// Hooks are installed once while the host loads the library; a forwarding operation whose hook
// is empty does nothing, so the game runs without any host UI. Texts handed to hooks are
// borrowed for the call: a hook copies what it keeps.
//
// The web-page base URL comes from the build settings (vk::build::kWebUrl). Tests and hosts
// that need another one call setWebBaseUrl once, before the first openWebView.
//
// Main thread only; no locks. The single instance is created on first use and never destroyed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/services/CompletionCallback.h"

class FruitingRecoveryInfo;

class GameControllerService {
 public:
  using ToastController = std::function<void(const char* text, float seconds)>;
  using FertilizationController = std::function<void(double villageFertilizer)>;
  using ShareController = std::function<bool(const char* text)>;
  using LoginController = std::function<void()>;
  using ShowLoadingController = std::function<void(const char* text)>;
  using HideLoadingController = std::function<void()>;
  using ResumptionIntegralDialogController =
      std::function<void(int grade, const char* orderNo, double villagePoint, double fruitingAmount)>;
  using WebViewController = std::function<void(const char* url)>;
  using ShowUIController = std::function<void()>;
  using HideUIController = std::function<void()>;
  using UpdateUserController = std::function<void(const char* profileJson)>;
  using FruitingRecoveryListCallback =
      std::function<void(const std::vector<FruitingRecoveryInfo>& records, const char* message)>;

  static GameControllerService* getInstance();

  // Each setter replaces the hook(s) it sets; an empty callable empties the field.
  void setToastController(ToastController hook);
  void setShareController(ShareController hook);
  void setLoginController(LoginController hook);
  void setWebViewController(WebViewController hook);
  void setFertilizationController(FertilizationController hook);
  void setLoadingController(ShowLoadingController show, HideLoadingController hide);
  void setResumptionIntegralDialogController(ResumptionIntegralDialogController hook);
  void setUIController(ShowUIController show, HideUIController hide);
  void setUpdateUserController(UpdateUserController hook);

  // Scheme and host (and path) of the web front end, no trailing slash.
  void setWebBaseUrl(std::string url);
  const std::string& getWebBaseUrl() const { return webBaseUrl; }

  void showUI();
  void hideUI();
  void showLoading(const char* text);
  void hideLoading();
  void toast_long(const char* text);   // 3.5 seconds
  void toast_short(const char* text);  // 2.0 seconds
  void toLogin();
  // The profile's stored JSON form after every save or load, "" when it is removed.
  void updateUserData(const char* profileJson);
  void toFertilization(double villageFertilizer);
  void toResumptionIntegral(int grade, const char* orderNo, double villagePoint, double fruitingAmount);
  // With a profile loaded, the share hook gets its phone; otherwise the login hook is called.
  // Nothing at all happens without a share hook.
  void openShareView();
  // Opens web base URL + path + ("&token=" when the path holds a "?", else "?token=") + the
  // session token, verbatim. Without a web-view hook the URL is not built.
  void openWebView(std::string path);

  // Point exchange: sends FruitingOperateApi; the profile is not changed. `callback` gets
  // (true, "") or (false, the failure message). A NaN or infinite amount is refused at once
  // with (false, kInvalidAmountMessage) and nothing is sent.
  void doResumptionIntegral(std::string orderNo, double amount, CompletionCallback callback);
  // Manure spreading: sends SpreadManureApi; on success the loaded profile's
  // villageFertilizer drops by `amount` and is saved (the host hears of it) before `callback`
  // gets (true, ""). Non-finite amounts are refused as above.
  void doFertilization(double amount, CompletionCallback callback);
  // Accepted and ignored: nothing is sent and the callback is never called.
  void doCancelResumptionIntegral(int id, CompletionCallback callback);
  void getFruitingRecoveryList(FruitingRecoveryListCallback callback);

  static constexpr const char* kInvalidAmountMessage = "数量无效";

 private:
  GameControllerService();

  ToastController toastController;
  FertilizationController fertilizationController;
  ShareController shareController;
  LoginController loginController;
  ShowLoadingController showLoadingController;
  HideLoadingController hideLoadingController;
  ResumptionIntegralDialogController resumptionIntegralDialogController;
  WebViewController webViewController;
  ShowUIController showUIController;
  HideUIController hideUIController;
  UpdateUserController updateUserController;
  std::string webBaseUrl;
};
