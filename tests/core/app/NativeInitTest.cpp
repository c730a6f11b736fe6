// The native initialisation hook off the JVM: what it does in which order, seen through the
// log, the application object and the hooks it leaves installed (each hook body reaches for the
// Java bridge, which, with no VM here, says so in one line).
#include <gtest/gtest.h>

#include <string>

#include "core/app/AppDelegate.h"
#include "core/services/GameControllerService.h"
#include "engine/base/Application.h"
#include "engine/jni/NativeInit.h"

namespace {

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(NativeInit, LogsFirstMakesTheApplicationAndLeavesTheDialogAsTheFertilizationHook) {
  testing::internal::CaptureStderr();
  engine::onNativeInit(nullptr);
  const std::string init = testing::internal::GetCapturedStderr();
  EXPECT_EQ(init.rfind("[main] onNativeInit\n", 0), 0u) << "the hook's line comes first:\n" << init;
  auto* first = dynamic_cast<AppDelegate*>(engine::Application::getInstance());
  ASSERT_NE(first, nullptr);

  // Every hook is installed and calls the host: the nine bodies, each one bridge call. The
  // fertilization hook set second replaced the logging one, which is never reached.
  GameControllerService* games = GameControllerService::getInstance();
  const struct {
    const char* hook;
    void (*call)(GameControllerService*);
  } hooks[] = {
      {"toLogin", [](GameControllerService* g) { g->toLogin(); }},
      {"showLoading", [](GameControllerService* g) { g->showLoading("正在请求中"); }},
      {"hideLoading", [](GameControllerService* g) { g->hideLoading(); }},
      {"toast", [](GameControllerService* g) { g->toast_short("x"); }},
      {"openWebView", [](GameControllerService* g) { g->openWebView("/p"); }},
      {"toFertilization", [](GameControllerService* g) { g->toFertilization(12.7); }},
      {"toResumptionIntegral", [](GameControllerService* g) { g->toResumptionIntegral(1, "NO-1", 2, 3); }},
      {"showUI", [](GameControllerService* g) { g->showUI(); }},
      {"hideUI", [](GameControllerService* g) { g->hideUI(); }},
      {"updateUserData", [](GameControllerService* g) { g->updateUserData("{}"); }},
  };
  for (const auto& h : hooks) {
    testing::internal::CaptureStderr();
    h.call(games);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(out, "no Java VM"), 1u) << h.hook << ":\n" << out;
    EXPECT_EQ(out.find("onFertilizationController"), std::string::npos) << h.hook << ":\n" << out;
  }

  // A second initialisation replaces the application object.
  testing::internal::CaptureStderr();
  engine::onNativeInit(nullptr);
  testing::internal::GetCapturedStderr();
  auto* second = dynamic_cast<AppDelegate*>(engine::Application::getInstance());
  ASSERT_NE(second, nullptr);
}

}  // namespace
