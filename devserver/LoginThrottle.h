// Slows password guessing without handing an attacker a way to lock others out. Two counts:
//  - per (phone, client address): failed logins. At pairFailures within windowMs (from the
//    first of them) that phone is locked for that address only, for windowMs, answered 1003
//    without any hashing: failures sent from elsewhere never lock the owner out.
//  - per client address: every attempt that does not succeed, refused or not. Past
//    addressAttempts, each further attempt of that address waits before its password is
//    checked, delayStepMs doubling with each one, at most maxDelayMs: a guessing run crawls
//    while a right password still gets in. The count lapses windowMs after the last attempt.
// Attempts are counted when admitted, before any hashing, so a burst sent at once gets no more
// checks than a slow run. A success takes its own attempt back and clears its pair. A limit of
// 0 switches that count off. Bounded: each map keeps at most kMaxKeys keys; when full, stale
// ones go, and if that frees nothing the oldest half goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vkdev {

struct ThrottleLimits {
  int pairFailures = 5;
  int addressAttempts = 30;
  int64_t windowMs = 15 * 60 * 1000;
  int64_t delayStepMs = 250;
  int64_t maxDelayMs = 4000;
};

class LoginThrottle {
 public:
  explicit LoginThrottle(ThrottleLimits limits) : limits_(limits) {}

  struct Admission {
    int64_t lockedMs = 0;  // > 0: refuse, the pair stays locked this long
    int64_t delayMs = 0;   // wait this long before checking the password
  };
  // Counts one attempt of phone from address (empty: an in-process caller, never counted
  // against an address) and says whether and when its password may be checked.
  Admission admit(const std::string& phone, const std::string& address, int64_t nowMs);
  // The attempt was right: its address count is taken back and its pair cleared.
  void succeeded(const std::string& phone, const std::string& address);
  // Lifts every count and lock of the phone, from every address (an operator's tool).
  void clear(const std::string& phone);

  static constexpr size_t kMaxKeys = 65536;

 private:
  struct Pair {
    int failures = 0;
    int64_t firstMs = 0;  // first failure of the current window
    int64_t lockedUntilMs = 0;
  };
  struct Address {
    int attempts = 0;
    int64_t lastMs = 0;
  };
  static std::string pairKey(const std::string& phone, const std::string& address);
  void makeRoomForPair(int64_t nowMs);
  void makeRoomForAddress(int64_t nowMs);
  int64_t countAddress(const std::string& address, int64_t nowMs);

  const ThrottleLimits limits_;
  std::mutex mutex_;
  std::unordered_map<std::string, Pair> pairs_;
  std::unordered_map<std::string, Address> addresses_;
};

}  // namespace vkdev
