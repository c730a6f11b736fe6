// HttpClient: the engine's asynchronous HTTP client.
// Every transfer runs through one libcurl multi handle, so connections to a host are kept and
// reused between requests (libcurl's connection cache).
// - send() copies what the request says, retains the request, hands the transfer to libcurl
//   at once (on a reused connection the request is written before send() returns) and returns
//   without waiting for anything but libcurl's own non-blocking work.
// - Every request sent is answered exactly once: its completion runs on the main thread,
//   inside Stage::step (the functions queued for the main thread), never on another thread
//   and never inside send(). A request that cannot be sent (method UNKNOWN, empty URL, a header
//   line holding a line break) is answered the same way with code -1. See HttpResponse for codes.
// - Sent at most once: a POST, PUT or DELETE is never sent a second time. libcurl on its own
//   resends a request on a fresh connection when a reused one dies before any reply byte came
//   back; for these methods that resend is refused (the server may have acted on the first
//   copy) and the request fails with -52. A GET may be resent that way, as libcurl does.
// - Bounds (Timeouts, per request, taken when it is sent; zero or less means none):
//   connect: name lookup, TCP and TLS set-up; read: the longest silence, counted from the
//   moment the request goes out and restarted by every byte that arrives, the same for every
//   method; transfer: the whole exchange, so a reply that trickles in cannot hold a request
//   forever. Passing one fails the request with -28.
// - TLS verifies the peer and the host name against the system's trust store; only http and
//   https URLs are allowed; redirects are not followed (the caller sees the 3xx).
// - At most 8 connections per host are open at once; further requests wait for one of them.
// - Who moves the bytes: the main thread while it waits in waitForCompletion (the reply wakes
//   it directly, as a blocking call would), otherwise the network thread. The network thread
//   takes over at the start of the frame step after a send, or when a wait ends with transfers
//   still running. Both sleep in the kernel (epoll) until a socket, libcurl's next timer or one
//   of the bounds needs them; nothing spins or polls. The network thread is named "vk-http".
// - At process exit the network thread is stopped: transfers in flight are abandoned,
//   unanswered.
// send(), waitForCompletion() and the callbacks belong to the main thread; the getters and
// setters are thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace engine {

class HttpRequest;

class HttpClient {
 public:
  // Bounds of one request; zero or less means none.
  struct Timeouts {
    std::chrono::milliseconds connect{30000};
    std::chrono::milliseconds read{60000};
    std::chrono::milliseconds transfer{60000};
  };

  static HttpClient* getInstance();
  // The instance if getInstance was ever called, otherwise null (creates nothing).
  static HttpClient* peekInstance();

  // Null is ignored. Main thread.
  void send(HttpRequest* request);

  // The bounds in whole seconds (the millisecond ones below, rounded down when read).
  void setTimeoutForConnect(int seconds);
  int getTimeoutForConnect() const;
  void setTimeoutForRead(int seconds);
  int getTimeoutForRead() const;
  void setTimeoutForTransfer(int seconds);
  int getTimeoutForTransfer() const;
  void setTimeouts(const Timeouts& timeouts);
  Timeouts getTimeouts() const;

  // Requests sent whose completion has not run yet.
  size_t pendingCount() const;

  // Blocks the calling (main) thread until a completion waits for the next frame step, or
  // `timeout` passed; meanwhile this thread carries the transfers (see above). True when one
  // waits. Lets a frame loop or a test sleep instead of spin.
  bool waitForCompletion(std::chrono::microseconds timeout);

  // Stops the network thread; later requests are answered with -1. Runs by itself at exit.
  void shutdown();

  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

 private:
  HttpClient();
  ~HttpClient();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
