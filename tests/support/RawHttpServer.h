// RawHttpServer: a byte-level HTTP/1.1 test server on 127.0.0.1 for what a real server library
// hides or will not do:
// - captures each request exactly as sent: the request line and every header line in order,
//   byte for byte (without the CRLF), and the body (read by Content-Length);
// - answers with a scripted byte string, which may be malformed or cut short, and then closes
//   the connection, waits for the next request on it, or holds it open, silent, until stop()
//   (a stalled server).
// One serving thread takes connections one after another, so a held connection delays later
// ones. Requests with chunked bodies are not supported (the body is read by Content-Length).
// Thread-safe accessors.
#pragma once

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
  // Bytes written after each request, then what happens to the connection.
  // Default: a 200 reply with an empty body, then close.
  void setReply(const std::string& bytes, After after = After::Close);

  std::vector<RawRequest> requests() const;
  size_t requestCount() const;

 private:
  void run();
  void serveConnection(int fd);
  bool waitReadable(int fd);  // false when stopping

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::string reply_ = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  After after_ = After::Close;
  std::vector<RawRequest> requests_;
};

}  // namespace vktest
