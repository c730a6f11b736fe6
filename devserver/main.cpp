// vk-devserver: the development backend. Serves the game's REST protocol on loopback, or
// creates an account (add-user). SIGINT and SIGTERM end the server cleanly (exit 0).
#include "devserver/CommandLine.h"
#include "devserver/RequestLog.h"
#include "devserver/Server.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exit codes: 0 done (add-user also when the phone exists), 1 runtime failure, 2 bad usage.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int addUser(const vkdev::CommandLine& cmd) {
  std::string error;
  if (!vkdev::initCrypto()) {
    std::fprintf(stderr, "vk-devserver: libsodium failed to initialise\n");
    return kExitFailure;
  }
  auto db = vkdev::Database::open(cmd.dbPath, &error);
  if (!db) {
    std::fprintf(stderr, "vk-devserver: %s\n", error.c_str());
    return kExitFailure;
  }
  vkdev::Accounts accounts(*db, vkdev::PasswordCost{}, 0);
  std::string problem;
  try {
    switch (accounts.addUser(cmd.phone, cmd.password, cmd.nickname, &problem)) {
      case vkdev::AddUserResult::kCreated:
        std::printf("created account: phone %s in %s\n", cmd.phone.c_str(), cmd.dbPath.c_str());
        return 0;
      case vkdev::AddUserResult::kExists:
        std::printf("account exists: phone %s in %s (password unchanged)\n", cmd.phone.c_str(), cmd.dbPath.c_str());
        return 0;
      case vkdev::AddUserResult::kInvalid:
        std::fprintf(stderr, "vk-devserver: add-user: %s\n", problem.c_str());
        return kExitUsage;
    }
  } catch (const vkdev::DatabaseError& e) {
    std::fprintf(stderr, "vk-devserver: %s\n", e.what());
  }
  return kExitFailure;
}

// Raises the soft limit on open files to the hard limit (every connection is one) and returns
// how many connections that leaves room for, keeping some descriptors for the database files,
// the log and the threads' own needs.
size_t connectionRoom() {
  constexpr rlim_t kReserved = 128;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 1024 - kReserved;
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  return files.rlim_cur > 2 * kReserved ? static_cast<size_t>(files.rlim_cur - kReserved) : kReserved;
}

// The admin token kept in a file: its first line, 16 to 256 visible ASCII characters.
bool readAdminToken(const std::string& path, std::string* token, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the admin token file " + path;
    return false;
  }
  std::getline(in, *token);
  while (!token->empty() && (token->back() == '\r' || token->back() == ' ' || token->back() == '\t')) token->pop_back();
  bool visible = std::all_of(token->begin(), token->end(), [](char c) { return c > ' ' && c < 0x7f; });
  if (token->size() < 16 || token->size() > 256 || !visible) {
    *error = "the admin token in " + path + " must be 16-256 visible ASCII characters on the first line";
    return false;
  }
  return true;
}

int serve(const vkdev::CommandLine& cmd) {
  // Signals are taken by one watcher thread; every other thread (the server's workers are
  // created later and inherit the mask) keeps them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  vkdev::ServerOptions options;
  std::string error;
  options.host = cmd.host;
  options.port = cmd.port;
  options.dbPath = cmd.dbPath;
  options.growSeconds = cmd.growSeconds;
  options.listCacheUsers = size_t(cmd.listCacheUsers);
  options.tokenTtlSeconds = cmd.tokenTtlSeconds;
  options.admin = cmd.admin;
  if (!cmd.adminTokenFile.empty() && !readAdminToken(cmd.adminTokenFile, &options.adminToken, &error)) {
    std::fprintf(stderr, "vk-devserver: %s\n", error.c_str());
    return kExitUsage;
  }
  options.http.maxConnections = std::min(static_cast<size_t>(cmd.maxConnections), connectionRoom());
  options.http.maxPerAddress = static_cast<size_t>(cmd.maxPerAddress);
  options.http.headTimeoutMs = static_cast<int>(cmd.headTimeoutSeconds * 1000);
  options.http.idleTimeoutMs = static_cast<int>(cmd.idleTimeoutSeconds * 1000);
  options.logins.throttle.pairFailures = static_cast<int>(cmd.loginPairFailures);
  options.logins.throttle.addressAttempts = static_cast<int>(cmd.loginAddressAttempts);
  options.logins.throttle.windowMs = cmd.loginWindowSeconds * 1000;
  std::unique_ptr<vkdev::RequestLog> log =
      vkdev::RequestLog::open(cmd.logPath, static_cast<size_t>(cmd.logMaxBytes), &error);
  if (!log) {
    std::fprintf(stderr, "vk-devserver: %s\n", error.c_str());
    return kExitFailure;
  }
  options.log = [&log](const std::string& line) { log->write(line); };
  vkdev::Server server(options);
  if (!server.bind(&error)) {
    std::fprintf(stderr, "vk-devserver: %s\n", error.c_str());
    return kExitFailure;
  }
  std::thread watcher([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });
  std::printf("listening on http://%s:%d\n", server.host().c_str(), server.port());
  // Standard output is the console of whoever started the server; the token goes nowhere else.
  if (cmd.admin && cmd.adminTokenFile.empty()) {
    std::printf("admin console on http://%s:%d/admin/ token %s\n", server.host().c_str(), server.port(),
                server.adminToken().c_str());
  } else if (cmd.admin) {
    std::printf("admin console on http://%s:%d/admin/ token in %s\n", server.host().c_str(), server.port(),
                cmd.adminTokenFile.c_str());
  }
  std::fflush(stdout);
  bool served = server.run();
  // The watcher may still be inside stop() when run() returns: the server must outlive it.
  // If no signal came (run failed), one sent to the watcher itself ends its wait.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  return served ? 0 : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  vkdev::CommandLine cmd;
  std::string error;
  if (!vkdev::parseCommandLine(args, &cmd, &error)) {
    std::fprintf(stderr, "vk-devserver: %s\n%s", error.c_str(), vkdev::usageText());
    return kExitUsage;
  }
  if (cmd.mode == vkdev::CommandLine::Mode::kHelp) {
    std::fputs(vkdev::usageText(), stdout);
    return 0;
  }
  if (cmd.dbPath.empty()) {
    cmd.dbPath = vkdev::defaultDatabasePath(&error);
    if (cmd.dbPath.empty()) {
      std::fprintf(stderr, "vk-devserver: %s\n", error.c_str());
      return kExitFailure;
    }
  }
  return cmd.mode == vkdev::CommandLine::Mode::kAddUser ? addUser(cmd) : serve(cmd);
}
