// Parsing of vk-devserver's command line.
#include "devserver/CommandLine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vkdev {
namespace {

TEST(CommandLine, AcceptsEveryServeAndAddUserForm) {
  CommandLine cmd;
  std::string error;
  ASSERT_TRUE(parseCommandLine({"--host", "0.0.0.0", "--port=8080", "--db", "x.db", "--grow-seconds", "0",
                                "--token-ttl", "60"},
                               &cmd, &error))
      << error;
  EXPECT_EQ(cmd.mode, CommandLine::Mode::kServe);
  EXPECT_EQ(cmd.host, "0.0.0.0");
  EXPECT_EQ(cmd.port, 8080);
  EXPECT_EQ(cmd.dbPath, "x.db");
  EXPECT_EQ(cmd.growSeconds, 0);
  EXPECT_EQ(cmd.tokenTtlSeconds, 60);

  CommandLine add;
  ASSERT_TRUE(parseCommandLine({"add-user", "13800000000", "pw", "--nickname", "阿花", "--db", "y.db"}, &add, &error));
  EXPECT_EQ(add.mode, CommandLine::Mode::kAddUser);
  EXPECT_EQ(add.phone, "13800000000");
  EXPECT_EQ(add.password, "pw");
  EXPECT_EQ(add.nickname, "阿花");
  EXPECT_EQ(add.dbPath, "y.db");

  CommandLine limits;
  ASSERT_TRUE(parseCommandLine({"--log", "r.log", "--log-max-bytes", "65536", "--head-timeout", "2",
                                "--idle-timeout=30", "--login-limits", "0,12", "--max-connections", "64",
                                "--max-per-address=8", "--list-cache=0"},
                               &limits, &error))
      << error;
  EXPECT_EQ(limits.logPath, "r.log");
  EXPECT_EQ(limits.logMaxBytes, 65536);
  EXPECT_EQ(limits.headTimeoutSeconds, 2);
  EXPECT_EQ(limits.idleTimeoutSeconds, 30);
  EXPECT_EQ(limits.loginPairFailures, 0);
  EXPECT_EQ(limits.loginAddressAttempts, 12);
  EXPECT_EQ(limits.loginWindowSeconds, 900);
  EXPECT_EQ(limits.maxConnections, 64);
  EXPECT_EQ(limits.maxPerAddress, 8);
  EXPECT_EQ(limits.listCacheUsers, 0);
  ASSERT_TRUE(parseCommandLine({"--login-limits=3,0,60"}, &limits, &error)) << error;
  EXPECT_EQ(limits.loginPairFailures, 3);
  EXPECT_EQ(limits.loginAddressAttempts, 0);
  EXPECT_EQ(limits.loginWindowSeconds, 60);

  CommandLine defaults;
  ASSERT_TRUE(parseCommandLine({}, &defaults, &error));
  EXPECT_EQ(defaults.host, "127.0.0.1");
  EXPECT_EQ(defaults.port, 0);
  EXPECT_EQ(defaults.listCacheUsers, 4096);
}

TEST(CommandLine, RefusesBadFlagsWithAReason) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"}, {"--port"}, {"--port", "65536"}, {"--port", "-1"}, {"--port", "80x"},
      {"--grow-seconds", "-3"}, {"--token-ttl", "0"}, {"--host", ""}, {"--nickname", "x"}, {"extra"},
      {"add-user", "13800000000"}, {"add-user", "1", "2", "3"}, {"add-user", "1", "2", "--port", "1"},
      {"--db"}, {"--log", ""}, {"--log-max-bytes", "10"}, {"--head-timeout", "0"}, {"--idle-timeout", "x"},
      {"--login-limits", "5"}, {"--login-limits", "5,30,0"}, {"--login-limits", "5,-1"}, {"--login-limits", "5,30,60,1"},
      {"--login-limits", ",30"}, {"--login-limits", "5,x"}, {"--max-connections", "0"}, {"--max-per-address", "x"},
      {"--list-cache", "-1"},
  };
  for (const auto& args : cases) {
    CommandLine cmd;
    std::string error;
    EXPECT_FALSE(parseCommandLine(args, &cmd, &error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(CommandLine, DefaultDatabaseLivesInTheUsersDataFolder) {
  namespace fs = std::filesystem;
  vktest::TempDir temp;  // its own folder: the same test may run at once in another build tree
  fs::path base = fs::path(temp.path()) / "xdg";
  const char* oldHome = std::getenv("HOME");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointers getenv returned. After this oldXdg
  // serves just as a flag for whether the variable was set.
  std::string savedHome = oldHome ? oldHome : "", savedXdg = oldXdg ? oldXdg : "";
  fs::remove_all(base);
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  std::string error;
  EXPECT_EQ(defaultDatabasePath(&error), (base / "vk" / "devserver.db").string());
  // The base folder was removed above, so finding this one shows that the call creates the missing
  // folders itself.
  EXPECT_TRUE(fs::is_directory(base / "vk"));

  // The XDG rules say a relative path must be ignored, so the result has to fall back to
  // .local/share under HOME.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", base.c_str(), 1);
  EXPECT_EQ(defaultDatabasePath(&error), (base / ".local" / "share" / "vk" / "devserver.db").string());
  fs::remove_all(base);
  setenv("HOME", savedHome.c_str(), 1);
  // The environment belongs to the whole process and outlives this test. A variable that was unset
  // is unset again, not left as an empty string.
  if (oldXdg) {
    setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace vkdev
