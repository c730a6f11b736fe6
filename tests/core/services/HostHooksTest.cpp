// The host hooks: forwarding, replacement, the web-page URL and the share view.
#include "core/services/GameControllerService.h"

#include <gtest/gtest.h>

#include "core/services/UserService.h"
#include "tests/core/support/BackendFixture.h"

namespace {

using testing_support::BackendFixture;

class HostHooksTest : public BackendFixture {
 protected:
  GameControllerService* host = GameControllerService::getInstance();
};

TEST_F(HostHooksTest, ToastsCarryTheirDurations) {
  std::vector<std::pair<std::string, float>> toasts;
  host->setToastController([&toasts](const char* text, float seconds) { toasts.emplace_back(text, seconds); });
  host->toast_long("long");
  host->toast_short("short");
  EXPECT_EQ(toasts, (std::vector<std::pair<std::string, float>>{{"long", 3.5f}, {"short", 2.0f}}));

  int replaced = 0;
  host->setToastController([&replaced](const char*, float) { ++replaced; });
  host->toast_short("x");
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(toasts.size(), 2u);
  host->setToastController(nullptr);
  host->toast_short("nothing");
  EXPECT_EQ(replaced, 1);
}

TEST_F(HostHooksTest, EveryForwardingOperationIsANoOpWithoutItsHook) {
  host->showUI();
  host->hideUI();
  host->showLoading("正在请求中");
  host->hideLoading();
  host->toast_long("x");
  host->toLogin();
  host->updateUserData("{}");
  host->toFertilization(1);
  host->toResumptionIntegral(1, "o", 2, 3);
  host->openShareView();
  host->openWebView("/x");
}

TEST_F(HostHooksTest, PairedHooksAreIndependent) {
  int hidden = 0;
  host->setLoadingController(nullptr, [&hidden] { ++hidden; });
  host->hideLoading();
  host->showLoading("正在请求中");
  EXPECT_EQ(hidden, 1);

  std::string shown;
  host->setLoadingController([&shown](const char* text) { shown = text; }, nullptr);
  host->hideLoading();
  host->showLoading("正在请求中");
  EXPECT_EQ(shown, "正在请求中");
  EXPECT_EQ(hidden, 1);
}

TEST_F(HostHooksTest, DialogHooksReceiveTheirArgumentsInOrder) {
  std::string seen;
  host->setResumptionIntegralDialogController([&seen](int grade, const char* orderNo, double point, double amount) {
    seen = std::to_string(grade) + "|" + orderNo + "|" + std::to_string(point) + "|" + std::to_string(amount);
  });
  host->toResumptionIntegral(3, "NO-1", 12.5, 0.25);
  EXPECT_EQ(seen, "3|NO-1|12.500000|0.250000");
  double fertilizer = 0;
  host->setFertilizationController([&fertilizer](double amount) { fertilizer = amount; });
  host->toFertilization(7.5);
  EXPECT_DOUBLE_EQ(fertilizer, 7.5);
}

TEST_F(HostHooksTest, WebViewUrlJoinsBasePathAndToken) {
  storeSetting(UserService::kTokenKey, "T0K");
  UserService::init();
  drain();
  std::string savedBase = host->getWebBaseUrl();
  host->setWebBaseUrl("https://web.example");
  std::string opened;
  host->setWebViewController([&opened](const char* url) { opened = url; });
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/personal/setting/index", "https://web.example/personal/setting/index?token=T0K"},
      {"/personal/wealth/list/index?type=2", "https://web.example/personal/wealth/list/index?type=2&token=T0K"},
      {"", "https://web.example?token=T0K"},
  };
  for (const Case& c : cases) {
    host->openWebView(c.path);
    EXPECT_EQ(opened, c.url) << c.path;
  }
  UserService::loginOut();
  host->openWebView("/a");
  EXPECT_EQ(opened, "https://web.example/a?token=");
  host->setWebBaseUrl(savedBase);
}

TEST_F(HostHooksTest, ShareViewNeedsItsHookAndOtherwiseAsksForLogin) {
  int logins = 0;
  host->setLoginController([&logins] { ++logins; });
  host->openShareView();
  EXPECT_EQ(logins, 0);

  std::string shared;
  host->setShareController([&shared](const char* text) {
    shared = text;
    return true;
  });
  host->openShareView();
  EXPECT_EQ(logins, 1);

  server.enqueueJson(R"({"code":0,"data":{"phone":"13900000000"}})");
  UserService::loadUserInfo(nullptr);
  drain();
  host->openShareView();
  EXPECT_EQ(shared, "13900000000");
  EXPECT_EQ(logins, 1);
}

}  // namespace
