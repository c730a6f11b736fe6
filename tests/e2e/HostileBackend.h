// HostileBackend: a backend on 127.0.0.1 that passes every request on to a real one (the
// vk-devserver under test) and hands its answer back on a kept-alive connection, except the
// requests of one armed path, which it answers in one hostile way:
//   NullData            passed on; a success's "data" becomes null
//   NoMessage           not passed on; {"code":500,"data":null}
//   NullMessage         not passed on; {"code":500,"message":null,"data":null}
//   WrongTypesInData    passed on; in "data", every text becomes a number and every number,
//                       true or false a text, at any depth (arrays and objects keep their shape)
//   WrongTypesInEnvelope not passed on; {"code":"500","message":500,"data":null}
//   NonFiniteInData     passed on; every number in "data" becomes 1e999
//   NonFiniteInEnvelope not passed on; {"code":1e999,"data":null}
//   Reset               read, not passed on; the connection is reset (RST) without a byte
//   Silence             read, not passed on; no byte is ever written, the connection stays open
//                       until the client closes it or stop()
// Every request is counted by its target (path and query, as sent); the armed ones also note
// whether they came on a connection that had carried a request before (a reused keep-alive
// connection is what makes a client resend by itself after a reset).
// One thread per connection, so a silent connection holds up no other. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vktest {

class HostileBackend {
 public:
  enum class Mode {
    NullData,
    NoMessage,
    NullMessage,
    WrongTypesInData,
    WrongTypesInEnvelope,
    NonFiniteInData,
    NonFiniteInEnvelope,
    Reset,
    Silence,
  };

  HostileBackend(std::string upstreamHost, int upstreamPort);
  ~HostileBackend();  // stops
  HostileBackend(const HostileBackend&) = delete;
  HostileBackend& operator=(const HostileBackend&) = delete;

  bool start();
  void stop();
  std::string baseUrl() const;

  // From now on, requests whose target equals `target` get `mode`; the count of them starts
  // at zero.
  void arm(const std::string& target, Mode mode);
  void disarm();

  // Requests of the armed target since arm(), and how many of them came on a reused connection.
  size_t armedCopies() const;
  size_t armedOnReusedConnection() const;
  // "METHOD target" of every request received, in arrival order (for failure messages).
  std::vector<std::string> received() const;

 private:
  void acceptLoop();
  void serve(int fd);
  // The bytes to write back for one request, or nothing with `reset` or `silent` set.
  std::string answer(const std::string& method, const std::string& target,
                     const std::vector<std::pair<std::string, std::string>>& headers,
                     const std::string& body, bool reused, bool& reset, bool& silent);

  std::string upstreamHost_;
  int upstreamPort_ = 0;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  std::vector<std::thread> connectionThreads_;
  std::string armedTarget_;
  bool armed_ = false;
  Mode mode_ = Mode::NullData;
  size_t armedCopies_ = 0;
  size_t armedReused_ = 0;
  std::vector<std::string> received_;
};

}  // namespace vktest
