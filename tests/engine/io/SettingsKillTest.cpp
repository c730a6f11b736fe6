// A writer process killed with SIGKILL at varied moments never leaves a damaged store or a
// key without a value it wrote; a round it reported as written is never lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <string>

#include "engine/io/Settings.h"
#include "tests/engine/io/SettingsFixture.h"
#include "tests/engine/io/SettingsValues.h"
#include "tests/support/ChildProcess.h"

namespace {

std::string integrityOf(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

using SettingsKillTest = vktest::SettingsFixture;

TEST_F(SettingsKillTest, KilledWriterLeavesEveryKeyWithAWrittenValue) {
  constexpr int kRuns = 50;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const long firstRound = (run + 1) * 1000000L;
    vktest::ChildProcess writer;
    ASSERT_TRUE(writer.start({VK_IO_TEST_CHILD, "settings", tmp_.path(), std::to_string(firstRound)}));
    // Kill after a varying number of completed rounds; the writer keeps going meanwhile, so
    // the signal lands somewhere inside a later write.
    long reported = -1;
    std::string line;
    for (int seen = 0; seen <= run % 4; ++seen) {
      ASSERT_TRUE(writer.readLine(line, 20000)) << "the writer reported no progress";
      reported = std::stol(line);
    }
    writer.kill(SIGKILL);
    int status = 0;
    ASSERT_TRUE(writer.wait(20000, &status));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

    ASSERT_TRUE(settings()->reopen());
    for (int key = 0; key < vktest::kSettingsKeys; ++key) {
      std::string value = settings()->getStringForKey(vktest::settingsKey(key), "<missing>");
      long round = vktest::roundOfSettingsValue(value, key);
      ASSERT_GE(round, reported) << "key " << key << " holds " << value.substr(0, 40);
    }
    settings()->close();
  }
  EXPECT_EQ(integrityOf(dbPath()), "ok");
}

}  // namespace
