// An event-driven HTTP/1.1 server on Boost.Beast and Asio, made to be hard to starve: a few
// I/O threads (at most 8, never more than the cores), each with an event loop of its own,
// serve every connection through epoll, so an idle or slow connection costs a socket and a
// small buffer, never a thread. Parsed requests
// go to a handler on the I/O thread, which answers through a callback, at once or later from
// any thread (the devserver answers reads at once and hands state changes to a worker pool
// and logins to a hashing pool, so an I/O thread never waits for a lock).
//
// Limits, all per connection (HttpLimits): a keep-alive connection may wait idleTimeoutMs for
// the first byte of its next request; from that byte the whole head must arrive within
// headTimeoutMs however slowly it trickles, and the body within bodyTimeoutMs. A head over
// maxHeadBytes or with more than maxHeaders fields is answered 431, a body over maxBodyBytes
// 413 (a chunked body counts like any other; a Content-Length above the limit is refused as
// soon as the head is read, before any body byte), a malformed head 400; each of these closes
// the connection. A connection is read only while no request of it is being answered, so a
// client that half-closes after its request still gets the reply. At maxConnections a new
// connection takes the place of another: first of one that never had a request answered (the
// one whose head has been arriving, or not begun, longest), else of the established one idle
// longest; never of one busy with a request (when all are, the newcomer is closed at once).
// An address with maxPerAddress connections makes room the same way among its own (the order
// is ConnectionTable's).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vkdev {

struct HttpLimits {
  size_t maxHeadBytes = 16 * 1024;  // request line and header lines together
  size_t maxHeaders = 100;
  size_t maxBodyBytes = 64 * 1024;
  int idleTimeoutMs = 60'000;       // keep-alive wait for the next request
  int headTimeoutMs = 10'000;       // a whole head, from its first byte
  int bodyTimeoutMs = 30'000;
  int writeTimeoutMs = 30'000;
  size_t maxConnections = 16'384;   // also bounded by the process's file limit
  size_t maxPerAddress = 4'096;     // connections of one client address; 0: no limit of its own
  unsigned ioThreads = 0;           // 0: the cores, at most 8
};

struct HttpRequest {
  std::string method;  // as sent, "GET"
  std::string path;    // the target up to '?'
  std::string query;   // after '?', still encoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string remoteAddress;  // the peer's IP address as text
  unsigned sequence = 0;      // 1 for the first request of its connection, 2 for the next...

  // The first header of that name (letter case ignored); empty when absent.
  std::string header(std::string_view name) const;
  // A query parameter, percent-decoded ('+' is a space); false when absent.
  bool param(std::string_view name, std::string* value) const;
};

// Writes one piece of an open stream from any thread; false once the connection is gone (the
// piece is dropped). A client that lets more than kMaxStreamBacklog bytes pile up is closed.
using HttpStreamWriter = std::function<bool(std::string)>;
inline constexpr size_t kMaxStreamBacklog = 1024 * 1024;

struct HttpResponse {
  // How the exchange ends. Anything but kReply is for deliberate faults and live streams.
  enum class Ending {
    kReply,    // the reply, then the connection goes on (or closes, as the client asked)
    kReset,    // no byte written: the connection is reset (RST)
    kSilence,  // no byte ever written; closed when the client gives up or after the idle time
    kStream,   // the head (no length), then whatever the stream writer is given, until closed
  };
  int status = 200;
  std::string body;
  std::string contentType = "application/json;charset=UTF-8";
  std::vector<std::pair<std::string, std::string>> headers;  // further header lines
  Ending ending = Ending::kReply;
  int delayMs = 0;  // waited on the connection's loop before the ending
  // kStream: called on the connection's loop once the head is written (not when it fails).
  std::function<void(HttpStreamWriter)> streamOpened;
};

// Answers a request once, from any thread; calling it after the server stopped does nothing.
using HttpRespond = std::function<void(HttpResponse)>;
using HttpHandler = std::function<void(HttpRequest&&, HttpRespond)>;
// The reply the server sends by itself for a request it refuses (400, 413, 431).
using HttpRefusal = std::function<HttpResponse(int status, const std::string& remoteAddress)>;

class HttpServer {
 public:
  HttpServer(HttpLimits limits, HttpHandler handler, HttpRefusal refusal);
  ~HttpServer();  // stops and joins
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds host:port (0 picks a free port) and starts listening; false with *error set.
  bool listen(const std::string& host, int port, std::string* error);
  int port() const { return port_; }
  // Serves on the calling thread plus ioThreads - 1 more until stop().
  void run();
  // Safe from any thread and more than once, also before run().
  void stop();
  size_t openConnections() const { return connections_.load(); }

 private:
  struct Impl;
  std::atomic<size_t> connections_{0};
  int port_ = -1;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vkdev
