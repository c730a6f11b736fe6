// The host hooks: forwarding, replacement, the web-page URL and the share view.
#include "core/services/GameControllerService.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/services/UserService.h"
#include "tests/core/support/BackendFixture.h"

namespace {

using testing_support::BackendFixture;

// The hooks are plain callables kept by the singleton host service, and calling an operation runs
// its hook at once, so most checks need no drain(). Setting a hook replaces the earlier one, and
// an empty hook turns its operation into a no-op. The web-page and share operations also read the
// session, so their tests set up a token or a profile first.
class HostHooksTest : public BackendFixture {
 protected:
  GameControllerService* host = GameControllerService::getInstance();
};

TEST_F(HostHooksTest, ToastsCarryTheirDurations) {
  std::vector<std::pair<std::string, float>> toasts;
  host->setToastController([&toasts](const char* text, float seconds) { toasts.emplace_back(text, seconds); });
  host->toast_long("long");
  host->toast_short("short");
  // 3.5f and 2.0f have exact binary forms, so comparing the pairs with == is reliable.
  EXPECT_EQ(toasts, (std::vector<std::pair<std::string, float>>{{"long", 3.5f}, {"short", 2.0f}}));

  int replaced = 0;
  // The second hook takes the place of the first instead of joining it: the count rises to 1 while
  // the list stays at 2 entries.
  host->setToastController([&replaced](const char*, float) { ++replaced; });
  host->toast_short("x");
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(toasts.size(), 2u);
  host->setToastController(nullptr);
  host->toast_short("nothing");
  EXPECT_EQ(replaced, 1);
}

TEST_F(HostHooksTest, EveryForwardingOperationIsANoOpWithoutItsHook) {
  // Every hook records its name. Each row first calls its operation with every hook installed
  // (its own hook hears it, which shows the row reaches it), then with only its own hook empty:
  // then nothing is heard, no other hook stands in, and nothing is sent or stored.
  std::vector<std::string> heard;
  auto note = [&heard](const char* name) { heard.push_back(name); };
  // These four are named because their setters take a pair: a row that empties one half has to
  // pass the other half again to keep it installed.
  const GameControllerService::ShowUIController showUI = [&] { note("showUI"); };
  const GameControllerService::HideUIController hideUI = [&] { note("hideUI"); };
  const GameControllerService::ShowLoadingController showLoading = [&](const char*) { note("showLoading"); };
  const GameControllerService::HideLoadingController hideLoading = [&] { note("hideLoading"); };
  // Called before both halves of each row, so a hook emptied by one row is back in place for the
  // next.
  auto installAll = [&] {
    host->setUIController(showUI, hideUI);
    host->setLoadingController(showLoading, hideLoading);
    host->setToastController([&](const char*, float) { note("toast"); });
    host->setLoginController([&] { note("login"); });
    host->setUpdateUserController([&](const char*) { note("updateUser"); });
    host->setFertilizationController([&](double) { note("fertilization"); });
    host->setResumptionIntegralDialogController([&](int, const char*, double, double) { note("resumption"); });
    host->setShareController([&](const char*) {
      // The share hook is the one here that returns a value. Its row has no profile, so the hook
      // is never reached and "share" must not be heard.
      note("share");
      return true;
    });
    host->setWebViewController([&](const char*) { note("webView"); });
  };
  // The hook that is heard and the hook that is emptied are usually the same. In the openShareView
  // row they differ: "login" is heard, but the share hook is emptied.
  struct Row {
    const char* operation;
    const char* hook;  // heard when every hook is installed
    std::function<void()> emptyItsHook;
    std::function<void()> call;
  };
  const Row rows[] = {
      {"showUI", "showUI", [&] { host->setUIController(nullptr, hideUI); }, [&] { host->showUI(); }},
      {"hideUI", "hideUI", [&] { host->setUIController(showUI, nullptr); }, [&] { host->hideUI(); }},
      {"showLoading", "showLoading", [&] { host->setLoadingController(nullptr, hideLoading); },
       [&] { host->showLoading("正在请求中"); }},
      {"hideLoading", "hideLoading", [&] { host->setLoadingController(showLoading, nullptr); },
       [&] { host->hideLoading(); }},
      {"toast_long", "toast", [&] { host->setToastController(nullptr); }, [&] { host->toast_long("x"); }},
      {"toast_short", "toast", [&] { host->setToastController(nullptr); }, [&] { host->toast_short("x"); }},
      {"toLogin", "login", [&] { host->setLoginController(nullptr); }, [&] { host->toLogin(); }},
      {"updateUserData", "updateUser", [&] { host->setUpdateUserController(nullptr); },
       [&] { host->updateUserData("{}"); }},
      {"toFertilization", "fertilization", [&] { host->setFertilizationController(nullptr); },
       [&] { host->toFertilization(1); }},
      {"toResumptionIntegral", "resumption", [&] { host->setResumptionIntegralDialogController(nullptr); },
       [&] { host->toResumptionIntegral(1, "o", 2, 3); }},
      // Without a profile the share view asks for the login; without the share hook, not even that.
      {"openShareView", "login", [&] { host->setShareController(nullptr); }, [&] { host->openShareView(); }},
      {"openWebView", "webView", [&] { host->setWebViewController(nullptr); }, [&] { host->openWebView("/x"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    installAll();
    // Cleared after installing and before the call, so the list holds what this one call caused.
    heard.clear();
    row.call();
    // Comparing the whole list, not just searching it, also rules out a second call of the hook or
    // a call of another one.
    EXPECT_EQ(heard, std::vector<std::string>{row.hook}) << "with every hook installed";
    installAll();
    row.emptyItsHook();
    heard.clear();
    row.call();
    EXPECT_EQ(heard, std::vector<std::string>{}) << "without its hook";
  }
  // Requests would leave only as the queue runs, so the count of 0 means something only after
  // draining.
  drain();
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(storedSetting(UserService::kUserInfoKey), "<none>");
}

// Each setter stores both halves, and each operation looks at its own half alone. A missing show
// hook therefore does not silence hiding, nor the other way round.
TEST_F(HostHooksTest, PairedHooksAreIndependent) {
  int hidden = 0;
  host->setLoadingController(nullptr, [&hidden] { ++hidden; });
  host->hideLoading();
  host->showLoading("正在请求中");
  EXPECT_EQ(hidden, 1);

  std::string shown;
  // Passing nullptr for the hide half clears the counter hook set above, so hidden stays at 1
  // although hideLoading() is called again.
  host->setLoadingController([&shown](const char* text) { shown = text; }, nullptr);
  host->hideLoading();
  host->showLoading("正在请求中");
  EXPECT_EQ(shown, "正在请求中");
  EXPECT_EQ(hidden, 1);
}

TEST_F(HostHooksTest, DialogHooksReceiveTheirArgumentsInOrder) {
  std::string seen;
  // The four values all differ, so swapped arguments would show in the text. std::to_string writes
  // doubles with six decimals: 12.5 becomes "12.500000".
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
  // init() reads the token from the settings, so it has to be stored first. The drain() then
  // finishes the profile request that a restored session sends.
  storeSetting(UserService::kTokenKey, "T0K");
  UserService::init();
  drain();
  // The base address lives in the singleton and would outlast this test, so it is copied here and
  // put back at the end.
  std::string savedBase = host->getWebBaseUrl();
  host->setWebBaseUrl("https://web.example");
  std::string opened;
  host->setWebViewController([&opened](const char* url) { opened = url; });
  // The token is joined with "?" unless the path already has a query, in which case "&" is used:
  // "index?type=2" becomes "index?type=2&token=T0K". An empty path adds nothing between the base
  // and "?token=".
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
  // After logout the page still opens, and the token parameter stays in the URL with an empty
  // value.
  UserService::loginOut();
  host->openWebView("/a");
  EXPECT_EQ(opened, "https://web.example/a?token=");
  host->setWebBaseUrl(savedBase);
}

TEST_F(HostHooksTest, ShareViewNeedsItsHookAndOtherwiseAsksForLogin) {
  int logins = 0;
  host->setLoginController([&logins] { ++logins; });
  // The share hook is checked before the profile: without it the call ends there, and the login
  // hook is not run even though no profile is loaded.
  host->openShareView();
  EXPECT_EQ(logins, 0);

  std::string shared;
  host->setShareController([&shared](const char* text) {
    shared = text;
    return true;
  });
  // Now the hook exists but there is still no profile, so the login is asked for.
  host->openShareView();
  EXPECT_EQ(logins, 1);

  server.enqueueJson(R"({"code":0,"data":{"phone":"13900000000"}})");
  UserService::loadUserInfo(nullptr);
  drain();
  // With a profile loaded, its phone number is the text passed to the share hook, and the login
  // count stays at 1.
  host->openShareView();
  EXPECT_EQ(shared, "13900000000");
  EXPECT_EQ(logins, 1);
}

}  // namespace
