// Counts failed logins per phone and per client address and locks a key that fails too often:
// after `maxFailures` failures within `windowMs`, logins for that key are refused (without
// any password hashing) until windowMs after the failure that locked it. A successful login
// clears its phone's count, not its address's. Bounded: at most kMaxKeys keys are kept; when
// full, stale ones go, and if that frees nothing the oldest half goes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vkdev {

class LoginThrottle {
 public:
  LoginThrottle(int maxFailures, int64_t windowMs) : maxFailures_(maxFailures), windowMs_(windowMs) {}

  // Milliseconds the key stays locked, 0 when it may try. maxFailures <= 0 never locks.
  int64_t lockedFor(const std::string& key, int64_t nowMs);
  void fail(const std::string& key, int64_t nowMs);
  void clear(const std::string& key);

  static constexpr size_t kMaxKeys = 65536;

 private:
  struct Entry {
    int failures = 0;
    int64_t firstMs = 0;     // first failure of the current window
    int64_t lockedUntilMs = 0;
  };
  void makeRoom(int64_t nowMs);

  int maxFailures_;
  int64_t windowMs_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace vkdev
