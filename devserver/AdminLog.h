// The admin console's request log: the last kCapacity requests to the game's endpoints with
// their replies (bodies included, a password or a token never), and the live stream the console
// watches (server-sent events, one "request" event an entry). Thread-safe.
#pragma once

#include "devserver/HttpServer.h"
#include "devserver/Json.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vkdev {

struct LoggedRequest {
  int64_t id = 0;        // 1, 2, ... in the order the replies went out
  int64_t timeMs = 0;    // wall clock, milliseconds since the epoch
  std::string method, path, query;
  unsigned sequence = 0;  // the request's place on its connection (1: a fresh connection)
  std::string requestBody;
  int status = 0;
  std::string replyBody;  // empty when none was sent (a reset, no reply)
  std::string ending;     // "reply", "reset" or "silence"
  double ms = 0;
  std::string fault;      // how an applied fault is described, empty for none
};

class AdminLog {
 public:
  static constexpr size_t kCapacity = 1000;
  static constexpr size_t kMaxBodyBytes = 16 * 1024;  // each body shown, the rest cut

  // Bodies are made safe to show here: a login's password and token become "***".
  void record(LoggedRequest entry);
  // Entries with an id above sinceId, the newest `limit` of them, oldest first.
  Json entries(int64_t sinceId, size_t limit);
  // From now on the stream gets every new entry.
  void subscribe(HttpStreamWriter writer);

  static Json toJson(const LoggedRequest& entry);
  static std::string redactLogin(const std::string& body, const char* secret);

 private:
  std::mutex mutex_;
  std::deque<LoggedRequest> entries_;
  int64_t nextId_ = 1;
  std::vector<HttpStreamWriter> watchers_;
};

}  // namespace vkdev
