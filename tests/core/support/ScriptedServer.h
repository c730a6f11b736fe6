// ScriptedServer: a loopback HTTP/1.1 server for the backend tests that answers from a script
// and records each request exactly as it arrived (request line, header lines in order, body).
// One connection at a time; every answer closes its connection. Replies not scripted get
// 200 with the default body.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct RecordedRequest {
  std::string method;
  std::string target;                // path and query
  std::vector<std::string> headers;  // "Name: value" as sent, in order
  std::string body;

  // The lines the client was asked to send, in order and verbatim: every line except those
  // libcurl adds itself (Host, Accept, Accept-Encoding, Content-Length, Expect).
  std::vector<std::string> clientHeaders() const;
};

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

class ScriptedServer {
 public:
  ScriptedServer();
  ~ScriptedServer();

  // "http://127.0.0.1:<port>"
  std::string baseUrl() const;
  void enqueue(ScriptedReply reply);
  void enqueueJson(const std::string& body) { enqueue({200, body, "application/json"}); }
  void setDefaultBody(const std::string& body);

  std::vector<RecordedRequest> requests() const;
  size_t requestCount() const;

  // A loopback URL on which nothing listens (connections are refused).
  static std::string refusingUrl();

 private:
  void run();
  void serve(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::deque<ScriptedReply> script_;
  std::string defaultBody_ = "{\"code\":0,\"message\":\"ok\",\"data\":null}";
  std::vector<RecordedRequest> requests_;
};

}  // namespace testing_support
