// Test fixture for the development backend: a real Server on loopback over a fresh SQLite
// file, a clock the test moves by hand, captured log lines and a small JSON client.
#pragma once

#include "devserver/Server.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vkdev::test {

// One reply, its envelope taken apart.
struct Reply {
  int status = -1;  // HTTP status, -1 when no reply came
  int code = -1;
  std::string message;
  std::string body;
  Json data;
  bool hasEnvelopeKeys = false;  // "code", "message" and "data" all present
};

inline constexpr int64_t kStartMs = 1'700'000'000'000;
inline constexpr int64_t kGrowSeconds = 100;
inline constexpr const char* kPhone = "13800000000";
inline constexpr const char* kPassword = "s3cret-pass";

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts (or restarts, on the same file) the server.
  void startServer();
  // The options startServer uses: this fixture's file, clock and log, then configure_.
  ServerOptions serverOptions();
  void stopServer();

  Reply call(const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& token = "");
  Reply get(const std::string& path, const std::string& token) { return call("GET", path, "", token); }
  Reply post(const std::string& path, const std::string& body, const std::string& token) {
    return call("POST", path, body, token);
  }
  // Creates the account when needed and logs in; fails the test when login fails.
  std::string login(const std::string& phone = kPhone, const std::string& password = kPassword);
  Json profile(const std::string& token);
  // The parcel object of grade/sort from the land list.
  Json parcel(const std::string& token, int grade, int sort);
  void advanceSeconds(int64_t seconds) { clockMs_ += seconds * 1000; }
  std::vector<std::string> logLines();

  // Applied to the options of every server this fixture starts.
  std::function<void(ServerOptions&)> configure_;
  std::unique_ptr<vktest::TempDir> dir_;
  std::string dbPath_;
  std::atomic<int64_t> clockMs_{kStartMs};
  std::unique_ptr<Server> server_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

// Number member of a cJSON object, NaN when missing.
double number(const cJSON* object, const char* name);
std::string text(const cJSON* object, const char* name);

}  // namespace vkdev::test
