/*
 * Gives each test a private folder, a reopened settings store, a reset Stage and a backend URL
 * that points at the scripted server, and takes it all down afterwards. A test starts some work
 * and then calls stepUntil or drain, which alternate between waiting on the HTTP client and
 * stepping the Stage. The recording helpers install hooks and listeners that hold `this` and
 * append to one trace, so teardown lets pending work finish and then detaches them before the
 * fixture is destroyed.
 */
#include "tests/core/support/BackendFixture.h"

#include <cstdlib>
#include <filesystem>

#include "core/backend/BackendService.h"
#include "core/services/EventManage.h"
#include "core/services/GameControllerService.h"
#include "core/services/UserService.h"
#include "engine/base/Stage.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerCustom.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Settings.h"

namespace testing_support {

namespace {

// The host service is a singleton and outlives each fixture, so a hook left behind would call into
// a destroyed object. Setup runs this too, in case something else installed hooks in between.
void clearHooks() {
  GameControllerService* host = GameControllerService::getInstance();
  host->setToastController(nullptr);
  host->setShareController(nullptr);
  host->setLoginController(nullptr);
  host->setWebViewController(nullptr);
  host->setFertilizationController(nullptr);
  host->setLoadingController(nullptr, nullptr);
  host->setResumptionIntegralDialogController(nullptr);
  host->setUIController(nullptr, nullptr);
  host->setUpdateUserController(nullptr);
}

}  // namespace

void BackendFixture::SetUp() {
  // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/vk-core-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  writableDir = pattern;
  engine::FileUtils::getInstance()->setWritablePath(writableDir + "/");
  // The writable path is set first, so that the store is reopened against the new folder.
  ASSERT_TRUE(engine::Settings::getInstance()->reopen());

  engine::Stage::getInstance()->reset();
  clearHooks();
  BackendService::getInstance()->setBaseUrl(server.baseUrl());
  // Leftovers of an earlier test: the in-memory session.
  UserService::loginOut();
}

void BackendFixture::TearDown() {
  // Comes first, while hooks, listeners and server still exist, so that late completions find them
  // in place.
  drain();
  for (engine::EventListenerCustom* listener : listeners_)
    engine::Stage::getInstance()->getEventDispatcher()->removeEventListener(listener);
  listeners_.clear();
  clearHooks();
  // The listeners are gone by now, so logging out cannot add to the trace.
  UserService::loginOut();
  BackendService::getInstance()->clearAllRequests();
  engine::Stage::getInstance()->reset();
  engine::Settings::getInstance()->close();
  // With an error code, a failed removal does not throw out of teardown.
  std::error_code ignored;
  std::filesystem::remove_all(writableDir, ignored);
}

void BackendFixture::stepUntil(const std::function<bool()>& done) {
  engine::HttpClient* client = engine::HttpClient::getInstance();
  for (int frame = 0; frame < 1000; ++frame) {
    if (done()) return;
    client->waitForCompletion(std::chrono::milliseconds(10));
    engine::Stage::getInstance()->step(1.f / 60.f);
  }
  // This failure does not stop the test: control returns to the caller, and its later checks still
  // run.
  ADD_FAILURE() << "the condition did not come true within 1000 frames";
}

void BackendFixture::drain() {
  BackendService* backend = BackendService::getInstance();
  stepUntil([backend] {
    return !backend->isWaitingForQueue() && !backend->isWaitingForResponse() &&
           engine::HttpClient::getInstance()->pendingCount() == 0;
  });
}

void BackendFixture::recordHostHooks() {
  GameControllerService* host = GameControllerService::getInstance();
  host->setUpdateUserController([this](const char* text) { trace.push_back(std::string("host:update:") + text); });
  host->setToastController([this](const char* text, float) { trace.push_back(std::string("host:toast:") + text); });
  host->setLoadingController([this](const char*) { trace.push_back("host:loading"); },
                             [this] { trace.push_back("host:loaded"); });
}

void BackendFixture::recordSessionEvents(std::function<void()> onLogin) {
  listeners_.push_back(EventManage::registerEvent(LOGIN_EVENT, nullptr, [this, onLogin](engine::EventCustom*) {
    // Recorded before onLogin runs, so whatever onLogin causes to be recorded follows the login
    // entry.
    trace.push_back("event:login");
    if (onLogin) onLogin();
  }));
  listeners_.push_back(EventManage::registerEvent(
      LOGIN_OUT_EVENT, nullptr, [this](engine::EventCustom*) { trace.push_back("event:logout"); }));
}

void BackendFixture::storeSetting(const std::string& key, const std::string& value) {
  engine::Settings::getInstance()->setStringForKey(key, value);
}

std::string BackendFixture::storedSetting(const std::string& key, const std::string& fallback) {
  return engine::Settings::getInstance()->getStringForKey(key, fallback);
}

}  // namespace testing_support
