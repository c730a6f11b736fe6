// LoopbackServer: a real HTTP server on 127.0.0.1 for tests (cpp-httplib), on a free port,
// serving on its own threads between start() and stop().
// - Replies are scripted per method and path (exact match) or by one handler for everything
//   else; with neither, the reply is 404 with an empty body.
// - Every request received is recorded (method, path, query string, headers, body).
// - TCP_NODELAY is on and a connection serves up to 100000 requests, so a client keeps
//   reusing one connection as a real backend would let it.
// Limitation: cpp-httplib keeps headers in a map sorted by name, so `headers` below is in name
// order (duplicates in arrival order), not in the order they were sent. To check the exact
// header lines and their order, use RawHttpServer (RawHttpServer.h), which reads the bytes.
// stop() shuts down the connections still open (a client's idle keep-alive connections
// included) and waits for the serving threads; it does not wait for the keep-alive timeout.
// Thread-safe: handlers run on server threads; the accessors lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vktest {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;  // the text after "?", as sent; empty when none
  std::vector<std::pair<std::string, std::string>> headers;  // see the limitation above
  std::string body;   // raw bytes
  int remotePort = 0;  // the client's port: equal ports mean one reused connection

  // The value of the first header of that name (case-insensitive), or "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  struct Options {
    int threads = 32;                 // serving threads (each holds one connection at a time)
    int keepAliveTimeoutSeconds = 5;  // an idle connection is closed after this long
  };

  LoopbackServer();
  explicit LoopbackServer(Options options);
  ~LoopbackServer();  // stops
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds 127.0.0.1 on a free port and starts serving. False when it could not bind.
  bool start();
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (no trailing slash).
  std::string baseUrl() const;

  // Reply for `method` ("GET", "POST", ...) and exact `path` (query string not included).
  void setReply(const std::string& method, const std::string& path, ScriptedReply reply);
  // Called for requests with no scripted reply; replaces the previous handler.
  void setHandler(Handler handler);

  std::vector<RecordedRequest> requests() const;
  size_t requestCount() const;
  void clearRequests();

 private:
  void serve(const httplib::Request& request, httplib::Response& response);

  Options options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, ScriptedReply> replies_;
  Handler handler_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace vktest
