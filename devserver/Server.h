// The development backend's HTTP side: the "/dz/bteu/" endpoints, the reply envelope, f-token
// checks and one log line per request. Connections are served by HttpServer (event-driven, so
// no connection can hold a thread); each parsed request runs on a pool of worker threads.
// Runs in-process, so tests can own a Server, set its clock and talk to it over loopback.
#pragma once

#include "devserver/Accounts.h"
#include "devserver/Admin.h"
#include "devserver/Crypto.h"
#include "devserver/Database.h"
#include "devserver/Farm.h"
#include "devserver/HttpServer.h"
#include "devserver/WorkerPool.h"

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
  size_t listCacheUsers = 4096;    // users whose land list is kept built (0: none)
  PasswordCost passwordCost;       // cost of hashes made by this process
  HttpLimits http;                 // connection limits and timeouts (HttpServer.h)
  // Threads that run requests (database work, a millisecond or so each). Connections hold
  // none, so this bounds only how many requests run at once.
  size_t workerThreads = 8;
  LoginLimits logins;              // hashing pool and failure throttling (Accounts.h)
  // Milliseconds since the epoch; empty means the system clock. Tests move time with it.
  std::function<int64_t()> clockMs;
  // Serves the admin console and its API under /admin/ (Admin.h). Off: nothing is there.
  bool admin = false;
  std::string adminToken;  // empty: a random one (adminToken())
  // Receives each log line without its newline; empty means standard error.
  std::function<void(const std::string&)> log;
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops a running server and joins every thread it started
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
  // The admin token in force (empty without admin); shown to whoever started the server only.
  const std::string& adminToken() const { return options_.adminToken; }
  Farm& farm() { return *farm_; }
  size_t openConnections() const { return http_ ? http_->openConnections() : 0; }

 private:
  using Done = std::function<void(Outcome)>;
  struct Route {
    const char* method;
    bool needsToken;
    bool readOnly;  // runs on the I/O thread (see handle)
    // Answers through done, at once or later from another thread (a login's hashing).
    std::function<void(const HttpRequest&, int64_t userId, Done done)> run;
  };

  void addRoutes();
  void handle(HttpRequest&& request, HttpRespond respond);
  void handleAdmin(std::shared_ptr<HttpRequest> request, HttpRespond respond);
  void dispatch(const HttpRequest& request, Done done);
  HttpResponse refusal(int status);
  HttpResponse envelope(int status, Outcome outcome);
  void logLine(const std::string& line);
  int64_t nowMs() const;

  ServerOptions options_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<Farm> farm_;
  std::unique_ptr<Admin> admin_;
  std::map<std::string, Route> routes_;
  std::unique_ptr<HttpServer> http_;
  std::unique_ptr<WorkerPool> workers_;
  int port_ = -1;
  std::thread background_;
  std::mutex logMutex_;
};

}  // namespace vkdev
