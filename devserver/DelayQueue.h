// Runs jobs after a delay on one thread of its own, earliest first; a waiting job costs its
// closure, never a thread. Bounded: post() refuses a job beyond maxWaiting (it is then
// destroyed unrun), as stop() destroys the jobs still waiting. Jobs should be short (the
// devserver's only hand a login on to the hashing pool).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vkdev {

class DelayQueue {
 public:
  explicit DelayQueue(size_t maxWaiting);
  ~DelayQueue();  // stop()
  DelayQueue(const DelayQueue&) = delete;
  DelayQueue& operator=(const DelayQueue&) = delete;

  // False when full or stopped; the job is then dropped unrun.
  bool post(int64_t delayMs, std::function<void()> job);
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  void work();

  size_t maxWaiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> jobs_;  // by due time
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vkdev
