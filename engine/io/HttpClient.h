// HttpClient: the engine's asynchronous HTTP client.
// One network thread drives every transfer through one libcurl multi handle, so connections
// to a host are kept and reused between requests (libcurl's connection cache).
// - send() copies what the request says, retains the request and returns at once.
// - Every request sent is answered exactly once: its completion runs on the main thread,
//   inside Stage::step (the functions queued for the main thread), never on the network thread
//   and never inside send(). A request that cannot be sent (method UNKNOWN, empty URL, a header
//   line holding a line break) is answered the same way with code -1. See HttpResponse for codes.
// - Timeouts, in whole seconds, apply to requests sent afterwards; 0 or less means none.
//   Connect: TCP and TLS set-up. Read: the longest stretch with no byte received (libcurl's
//   low-speed limit of 1 byte/s over that many seconds), not a cap on the whole transfer.
// - TLS verifies the peer and the host name against the system's trust store; only http and
//   https URLs are allowed; redirects are not followed (the caller sees the 3xx).
// - At most 8 connections per host are open at once; further requests wait for one of them.
// - The network thread sleeps in curl_multi_poll for as long as libcurl's next timer asks, and
//   is woken by curl_multi_wakeup when a request is sent. Right after answering its last
//   transfer it watches for a new request for up to 200 µs first, so a request sent from a
//   completion starts without a kernel wake-up.
// - At process exit the thread is stopped: transfers in flight are abandoned, unanswered.
// send() and the callbacks belong to the main thread; the getters and setters are thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace engine {

class HttpRequest;

class HttpClient {
 public:
  static HttpClient* getInstance();
  // The instance if getInstance was ever called, otherwise null (creates nothing).
  static HttpClient* peekInstance();

  // Null is ignored. Main thread.
  void send(HttpRequest* request);

  void setTimeoutForConnect(int seconds);
  int getTimeoutForConnect() const;
  void setTimeoutForRead(int seconds);
  int getTimeoutForRead() const;

  // Requests sent whose completion has not run yet.
  size_t pendingCount() const;

  // Blocks the calling (main) thread until a completion waits for the next frame step, or
  // `timeout` passed. True when one waits. Lets a frame loop or a test sleep instead of spin
  // (it spins for the first 300 µs at most, where a loopback or LAN reply usually lands).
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
