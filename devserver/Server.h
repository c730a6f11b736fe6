// The development backend's HTTP side: the "/dz/bteu/" endpoints over cpp-httplib, the reply
// envelope, f-token checks and one log line per request. Runs in-process, so tests can own
// a Server, set its clock and talk to it over loopback.
#pragma once

#include "devserver/Accounts.h"
#include "devserver/Crypto.h"
#include "devserver/Database.h"
#include "devserver/Farm.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vkdev {

struct ServerOptions {
  std::string host = "127.0.0.1";  // loopback unless told otherwise
  int port = 0;                    // 0 picks a free port
  std::string dbPath;              // SQLite file, created when missing
  int64_t growSeconds = 300;       // planting to ripe; 0 ripens at once
  int64_t tokenTtlSeconds = 7 * 24 * 3600;
  PasswordCost passwordCost;       // cost of hashes made by this process
  size_t maxBodyBytes = 64 * 1024;  // larger request bodies are refused (413)
  size_t workerThreads = 64;       // one per open connection; keep-alive holds a thread
  // Milliseconds since the epoch; empty means the system clock. Tests move time with it.
  std::function<int64_t()> clockMs;
  // Receives each log line without its newline; empty means standard error.
  std::function<void(const std::string&)> log;
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops a running server and joins its background thread
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the database and binds the socket; false with *error set otherwise.
  bool bind(std::string* error);
  int port() const { return port_; }
  const std::string& host() const { return options_.host; }
  // Serves on the calling thread until stop(); needs a successful bind().
  bool run();
  // Serves on a background thread owned by the Server.
  void start();
  // Safe from any thread (a signal watcher, a test) and more than once.
  void stop();

  Accounts& accounts() { return *accounts_; }
  Farm& farm() { return *farm_; }

 private:
  struct Route {
    const char* method;
    bool needsToken;
    std::function<Outcome(const httplib::Request&, int64_t userId)> run;
  };

  void addRoutes();
  void dispatch(const httplib::Request& request, httplib::Response& response);
  void writeEnvelope(httplib::Response& response, Outcome outcome);
  void logRequest(const httplib::Request& request, const httplib::Response& response);
  int64_t nowMs() const;

  ServerOptions options_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<Farm> farm_;
  httplib::Server http_;
  std::map<std::string, Route> routes_;
  int port_ = -1;
  std::thread background_;
  std::mutex runMutex_;
  std::condition_variable runDone_;
  bool running_ = false;
  std::atomic<bool> stopping_{false};
  std::mutex logMutex_;
};

}  // namespace vkdev
