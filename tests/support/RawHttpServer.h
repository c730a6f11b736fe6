// RawHttpServer: a byte-level HTTP/1.1 test server on 127.0.0.1 for what a real server library
// hides or will not do:
// - captures each request exactly as sent: the request line and every header line in order,
//   byte for byte (without the CRLF), and the body (read by Content-Length);
// - answers with a scripted byte string, which may be malformed or cut short, all at once or
//   trickled a byte at a time, and then closes the connection, waits for the next request on
//   it, or holds it open, silent, until stop() (a stalled server); the answers may differ from
//   one request to the next (a connection that dies on its second request).
// One serving thread takes connections one after another, so a held connection delays later
// ones. Requests with chunked bodies are not supported (the body is read by Content-Length).
// Thread-safe accessors.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vktest {

struct RawRequest {
  std::string requestLine;               // e.g. "GET /a HTTP/1.1"
  std::vector<std::string> headerLines;  // in order, exactly as sent, e.g. "appFlag:2"
  std::string body;
};

class RawHttpServer {
 public:
  RawHttpServer() = default;
  ~RawHttpServer();  // stops
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  bool start();
  void stop();
  int port() const { return port_; }
  std::string baseUrl() const;

  enum class After { Close, KeepAlive, Hold };
  // One scripted answer: bytes written after a request, then what happens to the connection.
  struct Reply {
    std::string bytes;
    After after = After::Close;
    // Above zero: the bytes go out one at a time, each after this pause (a trickling server).
    // stop() ends a trickle at once; so does the client closing the connection.
    std::chrono::milliseconds byteInterval{0};
  };
  // The same answer to every request. Default: a 200 reply with an empty body, then close.
  void setReply(const std::string& bytes, After after = After::Close);
  // Request number i (counted over all connections, from 0) gets replies[i]; the requests
  // after the last get the last one. An empty list counts as the default reply.
  void setReplies(std::vector<Reply> replies);

  std::vector<RawRequest> requests() const;
  size_t requestCount() const;
  // Answers written to their last byte (the bytes are then in the client's socket).
  size_t repliesSent() const;

 private:
  void run();
  void serveConnection(int fd);
  bool waitReadable(int fd);  // false when stopping
  bool pause(std::chrono::milliseconds interval);  // false when stopping

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::vector<Reply> replies_;
  std::vector<RawRequest> requests_;
  size_t repliesSent_ = 0;
};

}  // namespace vktest
