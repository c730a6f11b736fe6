// The command line of vk-devserver: serving (the default) or add-user, with their flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vkdev {

struct CommandLine {
  enum class Mode { kServe, kAddUser, kHelp };
  Mode mode = Mode::kServe;
  std::string host = "127.0.0.1";
  int port = 0;
  std::string dbPath;  // empty until resolved: defaultDatabasePath()
  int64_t growSeconds = 300;
  int64_t tokenTtlSeconds = 7 * 24 * 3600;
  std::string logPath;  // empty: standard error
  int64_t logMaxBytes = 8 * 1024 * 1024;
  int64_t headTimeoutSeconds = 10;
  int64_t idleTimeoutSeconds = 60;
  // --login-limits PAIR,ADDRESS[,WINDOW]: failures of a phone from one address before it is
  // locked there, attempts of an address before it is slowed down, the window in seconds;
  // 0 switches a limit off.
  int64_t loginPairFailures = 5;
  int64_t loginAddressAttempts = 30;
  int64_t loginWindowSeconds = 15 * 60;
  bool admin = false;          // --admin, also set by --admin-token-file
  std::string adminTokenFile;  // empty: a random token, printed at start
  int64_t maxConnections = 16384;  // further bounded by the file limit
  int64_t maxPerAddress = 4096;
  int64_t listCacheUsers = 4096;  // --list-cache N: users whose land list text is kept; 0: none
  std::string phone, password, nickname;  // add-user
};

// Parses argv[1..]; false with *error set for an unknown flag, a missing or bad value.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error);
// $XDG_DATA_HOME/vk/devserver.db, else ~/.local/share/vk/devserver.db; creates the folder.
// Empty with *error set when neither variable gives a folder or it cannot be created.
std::string defaultDatabasePath(std::string* error);
const char* usageText();

}  // namespace vkdev
