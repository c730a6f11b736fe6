// RawClient: one HTTP/1.1 connection to a loopback server over a plain blocking socket, for
// tests and benchmarks that need what an ordinary client library hides: keeping hundreds of
// idle connections, sending a head a byte at a time, half-closing, malformed heads, and exact
// timing of each reply. Replies are read by their Content-Length (the devserver always sends
// one). Every wait has an upper bound (poll); nothing sleeps.
#pragma once

#include <string>

namespace vkdev::test {

struct RawReply {
  int status = -1;     // -1 when no complete reply came
  std::string head;    // status line and header lines
  std::string body;
  bool closed = false;  // the server closed the connection after (or instead of) the reply
};

class RawClient {
 public:
  RawClient() = default;
  ~RawClient();
  RawClient(RawClient&& other) noexcept;
  RawClient& operator=(RawClient&& other) noexcept;
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // To 127.0.0.1:port; from, when given, is the local address to send from (127.x.y.z only,
  // so a test can be several clients of the loopback network).
  bool connect(int port, const std::string& from = "");
  bool isOpen() const { return fd_ >= 0; }
  bool send(const std::string& bytes);
  // Stops sending (shutdown SHUT_WR); the server may still answer.
  void shutdownWrite();
  void close();
  // Reads one reply within timeoutMs.
  RawReply read(int timeoutMs);
  // True when the server has closed the connection (EOF or reset) within timeoutMs; bytes that
  // came first stay in received().
  bool waitClosed(int timeoutMs);
  // After waitClosed: whether the server reset the connection (RST) instead of closing it.
  bool wasReset() const { return reset_; }
  // Reads until `text` has arrived (true), timeoutMs passed or the connection ended (false).
  bool readUntil(const std::string& text, int timeoutMs);
  // Bytes read and not yet taken by read().
  const std::string& received() const { return pending_; }
  // A GET with keep-alive, optional f-token.
  static std::string get(const std::string& path, const std::string& token = "");
  static std::string post(const std::string& path, const std::string& body, const std::string& token = "");

 private:
  int fd_ = -1;
  std::string pending_;  // bytes read past the last reply
  bool reset_ = false;
};

}  // namespace vkdev::test
