// Scheduler: time-based callbacks run by the Stage once per frame step.
// - Update callbacks: one per target, every frame, in order of priority (lower first) then
//   registration.
// - Keyed schedules: (target, key) → callback every `interval` seconds (0 = every frame),
//   optionally a limited number of repeats and an initial delay; scheduleOnce is one call after
//   a delay. The callback receives the time since its previous call (or since it was scheduled).
// - pauseTarget/resumeTarget hold and release all callbacks of a target.
// - performFunctionInMainThread queues work from any thread (network completions); the queue is
//   run at the start of the next frame step, in order.
// Callbacks may schedule or unschedule anything, including themselves, while they run.
// Targets are not retained: Node drops its own callbacks when destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class Scheduler {
 public:
  using Callback = std::function<void(float)>;
  static constexpr unsigned REPEAT_FOREVER = std::numeric_limits<unsigned>::max();

  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Calls `callback` 1 + `repeat` times (REPEAT_FOREVER: no limit). With delay > 0 the first
  // call comes once `delay` has passed, otherwise after one `interval`; later calls come every
  // `interval`. At most one call per frame step. Scheduling an existing (target, key) again
  // replaces it.
  void schedule(Callback callback, void* target, float interval, unsigned repeat, float delay,
                bool paused, const std::string& key);
  void schedule(Callback callback, void* target, float interval, bool paused, const std::string& key);
  void scheduleOnce(Callback callback, void* target, float delay, bool paused, const std::string& key);
  void unschedule(const std::string& key, void* target);
  bool isScheduled(const std::string& key, void* target) const;

  void scheduleUpdate(void* target, int priority, bool paused, Callback callback);
  void unscheduleUpdate(void* target);

  void unscheduleAllForTarget(void* target);
  void unscheduleAll();

  void pauseTarget(void* target);
  void resumeTarget(void* target);
  bool isTargetPaused(void* target) const;

  // Thread-safe.
  void performFunctionInMainThread(std::function<void()> function);
  // Runs what was queued before this call; work queued meanwhile waits for the next call.
  void runFunctionsInMainThread();
  size_t pendingFunctionCount() const;
  void dropPendingFunctions();

  // One frame: update callbacks, then keyed schedules. Negative dt counts as 0.
  void update(float dt);

 private:
  struct Timer;
  void compact();
  Timer* findTimer(void* target, const std::string& key) const;
  Timer* findUpdate(void* target) const;

  std::vector<std::unique_ptr<Timer>> updates_;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::vector<void*> pausedTargets_;
  int updating_ = 0;
  uint64_t nextSerial_ = 0;

  mutable std::mutex functionsMutex_;
  std::vector<std::function<void()>> functions_;
};

}  // namespace engine
