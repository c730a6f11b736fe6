/*
 * Remembers recent login failures per key and tells how long a key must wait. A failure adds to a
 * count that restarts with each new window and sets the lock once the count is full; a query reads
 * that lock, and clearing forgets the key. One mutex guards the shared map, and callers supply the
 * time.
 */
#include "devserver/LoginThrottle.h"

#include <algorithm>
#include <vector>

namespace vkdev {

int64_t LoginThrottle::lockedFor(const std::string& key, int64_t nowMs) {
  if (maxFailures_ <= 0 || key.empty()) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  auto entry = entries_.find(key);
  if (entry == entries_.end() || entry->second.lockedUntilMs <= nowMs) return 0;
  return entry->second.lockedUntilMs - nowMs;
}

void LoginThrottle::fail(const std::string& key, int64_t nowMs) {
  if (maxFailures_ <= 0 || key.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.size() >= kMaxKeys && entries_.find(key) == entries_.end()) makeRoom(nowMs);
  Entry& entry = entries_[key];
  // A clock that was set back also restarts the window, since its age would otherwise be negative.
  if (entry.failures == 0 || nowMs - entry.firstMs >= windowMs_ || nowMs < entry.firstMs) {
    entry.failures = 0;
    entry.firstMs = nowMs;
  }
  if (++entry.failures >= maxFailures_) {
    entry.lockedUntilMs = nowMs + windowMs_;
    entry.failures = 0;  // a fresh count once the lock ends
  }
}

void LoginThrottle::clear(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(key);
}

// Runs with mutex_ already held by fail.
void LoginThrottle::makeRoom(int64_t nowMs) {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    bool stale = entry->second.lockedUntilMs <= nowMs && nowMs - entry->second.firstMs >= windowMs_;
    entry = stale ? entries_.erase(entry) : std::next(entry);
  }
  if (entries_.size() < kMaxKeys) return;
  std::vector<int64_t> starts;
  starts.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) starts.push_back(entry.firstMs);
  std::nth_element(starts.begin(), starts.begin() + starts.size() / 2, starts.end());
  int64_t median = starts[starts.size() / 2];
  // Entries equal to the median go too, so at least one is freed.
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    entry = entry->second.firstMs <= median ? entries_.erase(entry) : std::next(entry);
  }
}

}  // namespace vkdev
