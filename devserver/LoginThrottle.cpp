/*
 * Throttles logins in two ways under one mutex: a phone and address pair that keeps failing is
 * locked for a while, and an address that tries too often gets a growing delay. admit books each
 * attempt as a failure before its outcome is known, so parallel attempts count at once, and
 * succeeded must follow a good login to take that back. Nothing here waits; the caller applies the
 * returned lockedMs or delayMs.
 */
#include "devserver/LoginThrottle.h"

#include <algorithm>
#include <vector>

namespace vkdev {

namespace {

// Drops the older half of a full map, by the time each entry keeps.
template <typename Map, typename Time>
void dropOlderHalf(Map& map, Time time) {
  std::vector<int64_t> times;
  times.reserve(map.size());
  for (const auto& entry : map) times.push_back(time(entry.second));
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  int64_t median = times[times.size() / 2];
  for (auto entry = map.begin(); entry != map.end();) {
    // Ties with the median go too, so room is certain even when the times are equal: 1, 2, 3, 4
    // has median 3 and keeps only 4.
    entry = time(entry->second) <= median ? map.erase(entry) : std::next(entry);
  }
}

}  // namespace

std::string LoginThrottle::pairKey(const std::string& phone, const std::string& address) {
  // An address never holds a '\n' (a phone might): the key splits at its last one.
  return phone + '\n' + address;
}

LoginThrottle::Admission LoginThrottle::admit(const std::string& phone, const std::string& address, int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  Admission admission;
  if (limits_.pairFailures > 0) {
    std::string key = pairKey(phone, address);
    auto found = pairs_.find(key);
    if (found != pairs_.end() && found->second.lockedUntilMs > nowMs) {
      countAddress(address, nowMs);  // a refused attempt is still an attempt
      admission.lockedMs = found->second.lockedUntilMs - nowMs;
      return admission;
    }
    if (found == pairs_.end() && pairs_.size() >= kMaxKeys) makeRoomForPair(nowMs);
    Pair& pair = pairs_[key];
    // Counted as a failure now; a success takes it back (succeeded).
    if (pair.failures == 0 || nowMs - pair.firstMs >= limits_.windowMs || nowMs < pair.firstMs) {
      pair.failures = 0;
      pair.firstMs = nowMs;
    }
    if (++pair.failures >= limits_.pairFailures) {
      // With pairFailures 5 the fifth attempt sets the lock yet is admitted; if it succeeds,
      // succeeded erases the pair and the lock with it.
      pair.lockedUntilMs = nowMs + limits_.windowMs;  // this attempt is still checked
      pair.failures = 0;                               // a fresh count once the lock ends
    }
  }
  admission.delayMs = countAddress(address, nowMs);
  return admission;
}

int64_t LoginThrottle::countAddress(const std::string& address, int64_t nowMs) {
  if (limits_.addressAttempts <= 0 || address.empty()) return 0;
  auto found = addresses_.find(address);
  if (found == addresses_.end() && addresses_.size() >= kMaxKeys) makeRoomForAddress(nowMs);
  Address& entry = addresses_[address];
  // Unlike a pair's window, which runs from its first failure, this one restarts with each
  // attempt: the count resets only after windowMs of quiet or a clock set back.
  if (nowMs - entry.lastMs >= limits_.windowMs || nowMs < entry.lastMs) entry.attempts = 0;
  entry.lastMs = nowMs;
  ++entry.attempts;
  int beyond = entry.attempts - limits_.addressAttempts;
  if (beyond <= 0) return 0;
  int64_t delay = limits_.delayStepMs;
  // Step 100 and maximum 1000 give 100, 200, 400, 800, then 1000. Stopping at the maximum keeps a
  // huge count from overflowing the delay.
  for (int i = 1; i < beyond && delay < limits_.maxDelayMs; ++i) delay *= 2;
  return std::min(delay, limits_.maxDelayMs);
}

void LoginThrottle::succeeded(const std::string& phone, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  pairs_.erase(pairKey(phone, address));
  auto found = addresses_.find(address);
  if (found != addresses_.end() && found->second.attempts > 0) --found->second.attempts;
}

void LoginThrottle::clear(const std::string& phone) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string prefix = phone + '\n';
  for (auto entry = pairs_.begin(); entry != pairs_.end();) {
    const std::string& key = entry->first;
    // The second test spares a phone that itself holds a '\n': clearing "1" must not match the key
    // of phone "1\n2".
    bool ofPhone = key.compare(0, prefix.size(), prefix) == 0 && key.find('\n', prefix.size()) == std::string::npos;
    entry = ofPhone ? pairs_.erase(entry) : std::next(entry);
  }
}

void LoginThrottle::makeRoomForPair(int64_t nowMs) {
  for (auto entry = pairs_.begin(); entry != pairs_.end();) {
    // Both tests are needed, since a lock set late in the window outlasts it.
    bool stale = entry->second.lockedUntilMs <= nowMs && nowMs - entry->second.firstMs >= limits_.windowMs;
    entry = stale ? pairs_.erase(entry) : std::next(entry);
  }
  if (pairs_.size() >= kMaxKeys) dropOlderHalf(pairs_, [](const Pair& pair) { return pair.firstMs; });
}

void LoginThrottle::makeRoomForAddress(int64_t nowMs) {
  for (auto entry = addresses_.begin(); entry != addresses_.end();) {
    entry = nowMs - entry->second.lastMs >= limits_.windowMs ? addresses_.erase(entry) : std::next(entry);
  }
  if (addresses_.size() >= kMaxKeys) dropOlderHalf(addresses_, [](const Address& entry) { return entry.lastMs; });
}

}  // namespace vkdev
