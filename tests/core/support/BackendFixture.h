// BackendFixture: the common ground of the session and backend tests — a private writable
// folder with a fresh settings store, a ScriptedServer as the backend, the Stage reset, no
// session, no host hooks, and helpers that step frames until the backend is idle.
// Every host hook and game event it installs appends to `trace`, so a test can assert the
// order in which the host and the listeners heard of things.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/core/support/ScriptedServer.h"

namespace engine {
class EventListenerCustom;
}

namespace testing_support {

class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Steps frames until `done` holds (bounded: fails the test after about ten seconds).
  void stepUntil(const std::function<bool()>& done);
  // Steps frames until nothing is queued, in flight or waiting for its completion.
  void drain();

  // Installs the update-user, toast and loading hooks so that they append to `trace`:
  // "host:update:<text>", "host:toast:<text>", "host:loading", "host:loaded".
  void recordHostHooks();
  // Registers LOGIN_EVENT and LOGIN_OUT_EVENT listeners appending "event:login" and
  // "event:logout" (plus what `onLogin` does, e.g. the main scene's village request).
  void recordSessionEvents(std::function<void()> onLogin = nullptr);

  // Writes settings behind the session's back (as a previous run would have left them).
  static void storeSetting(const std::string& key, const std::string& value);
  static std::string storedSetting(const std::string& key, const std::string& fallback = "<none>");

  ScriptedServer server;
  std::vector<std::string> trace;
  std::string writableDir;

 private:
  std::vector<engine::EventListenerCustom*> listeners_;
};

}  // namespace testing_support
