/*
 * Keeps two lists of timers, per-target updates and keyed schedules, and runs both from update().
 * While a pass is running, entries are only appended or marked removed; compact() erases and
 * re-sorts once the outermost pass ends. Pauses are kept both on the entries and in a list of
 * targets, so entries added later start paused too. Functions queued from other threads go through
 * a separate list, the only state guarded by the mutex.
 */
#include "engine/base/Scheduler.h"

#include <algorithm>

#include "engine/base/Log.h"

namespace engine {

// One entry of either list. A set `removed` makes it invisible to the lookups at once, though the
// memory stays until compact().
struct Scheduler::Timer {
  void* target = nullptr;
  std::string key;
  Callback callback;
  int priority = 0;       // update callbacks only
  uint64_t serial = 0;    // registration order
  double interval = 0;
  double delay = 0;
  double elapsed = 0;     // since the previous call (or scheduling)
  unsigned remaining = 0; // calls left after the next one
  bool delayed = false;   // still waiting for the initial delay
  bool paused = false;
  bool removed = false;
};

// Both are defined here because destroying the timer lists needs the complete Timer type, which
// the header only declares.
Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::Timer* Scheduler::findTimer(void* target, const std::string& key) const {
  for (auto& t : timers_)
    if (!t->removed && t->target == target && t->key == key) return t.get();
  return nullptr;
}

Scheduler::Timer* Scheduler::findUpdate(void* target) const {
  for (auto& t : updates_)
    if (!t->removed && t->target == target) return t.get();
  return nullptr;
}

void Scheduler::schedule(Callback callback, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
  if (!callback) {
    log("Scheduler", "schedule '%s': empty callback refused", key.c_str());
    return;
  }
  // Marked rather than erased, since the old entry may be the one whose callback is running now.
  if (Timer* old = findTimer(target, key)) old->removed = true;
  auto t = std::make_unique<Timer>();
  t->target = target;
  t->key = key;
  t->callback = std::move(callback);
  t->serial = nextSerial_++;
  t->interval = interval > 0.f ? interval : 0.0;
  t->delay = delay > 0.f ? delay : 0.0;
  t->delayed = t->delay > 0;
  t->remaining = repeat;
  // A target paused earlier holds its new entries as well, until resumeTarget().
  t->paused = paused || isTargetPaused(target);
  timers_.push_back(std::move(t));
  if (!updating_) compact();
}

void Scheduler::schedule(Callback callback, void* target, float interval, bool paused, const std::string& key) {
  schedule(std::move(callback), target, interval, REPEAT_FOREVER, 0.f, paused, key);
}

void Scheduler::scheduleOnce(Callback callback, void* target, float delay, bool paused, const std::string& key) {
  // Repeat 0 means a single call. With no delay the zero interval is due at once, so the call
  // comes in the next pass.
  schedule(std::move(callback), target, 0.f, 0, delay, paused, key);
}

void Scheduler::unschedule(const std::string& key, void* target) {
  if (Timer* t = findTimer(target, key)) t->removed = true;
  if (!updating_) compact();
}

bool Scheduler::isScheduled(const std::string& key, void* target) const { return findTimer(target, key) != nullptr; }

void Scheduler::scheduleUpdate(void* target, int priority, bool paused, Callback callback) {
  if (!callback) return;
  if (Timer* old = findUpdate(target)) old->removed = true;
  auto t = std::make_unique<Timer>();
  t->target = target;
  t->callback = std::move(callback);
  t->priority = priority;
  t->serial = nextSerial_++;
  t->paused = paused || isTargetPaused(target);
  // upper_bound lands after entries of equal priority, which keeps registration order: adding
  // priority 0 to 0, 0, 1 inserts at index 2.
  auto pos = std::upper_bound(updates_.begin(), updates_.end(), priority,
                              [](int p, const std::unique_ptr<Timer>& u) { return p < u->priority; });
  if (updating_) {
    // Keep indices of the running loop stable: new updates wait at the end until compact().
    updates_.push_back(std::move(t));
  } else {
    updates_.insert(pos, std::move(t));
  }
}

void Scheduler::unscheduleUpdate(void* target) {
  if (Timer* t = findUpdate(target)) t->removed = true;
  if (!updating_) compact();
}

void Scheduler::unscheduleAllForTarget(void* target) {
  for (auto& t : updates_)
    if (t->target == target) t->removed = true;
  for (auto& t : timers_)
    if (t->target == target) t->removed = true;
  // Targets are bare addresses, so a leftover pause mark would also hold the callbacks of a later
  // object allocated at the same address.
  pausedTargets_.erase(std::remove(pausedTargets_.begin(), pausedTargets_.end(), target), pausedTargets_.end());
  if (!updating_) compact();
}

void Scheduler::unscheduleAll() {
  for (auto& t : updates_) t->removed = true;
  for (auto& t : timers_) t->removed = true;
  pausedTargets_.clear();
  if (!updating_) compact();
}

void Scheduler::pauseTarget(void* target) {
  // The list holds a target once, however often it is paused, so pauses do not nest and a single
  // resume ends them.
  if (!isTargetPaused(target)) pausedTargets_.push_back(target);
  for (auto& t : updates_)
    if (t->target == target) t->paused = true;
  for (auto& t : timers_)
    if (t->target == target) t->paused = true;
}

// Also starts entries that were themselves scheduled with `paused` set, as both kinds of pause
// share one flag.
void Scheduler::resumeTarget(void* target) {
  pausedTargets_.erase(std::remove(pausedTargets_.begin(), pausedTargets_.end(), target), pausedTargets_.end());
  for (auto& t : updates_)
    if (t->target == target) t->paused = false;
  for (auto& t : timers_)
    if (t->target == target) t->paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
  return std::find(pausedTargets_.begin(), pausedTargets_.end(), target) != pausedTargets_.end();
}

void Scheduler::performFunctionInMainThread(std::function<void()> function) {
  if (!function) return;
  std::lock_guard<std::mutex> lock(functionsMutex_);
  functions_.push_back(std::move(function));
}

void Scheduler::runFunctionsInMainThread() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(functionsMutex_);
    // The swap empties the queue under the lock and the functions run after it is released, so
    // they can queue more work without deadlocking on the mutex.
    batch.swap(functions_);
  }
  for (auto& fn : batch) fn();
}

size_t Scheduler::pendingFunctionCount() const {
  std::lock_guard<std::mutex> lock(functionsMutex_);
  return functions_.size();
}

void Scheduler::dropPendingFunctions() {
  // Declared before the lock, so it is destroyed after the unlock: destructors of captured objects
  // may then use the queue themselves.
  std::vector<std::function<void()>> dropped;
  std::lock_guard<std::mutex> lock(functionsMutex_);
  dropped.swap(functions_);
}

void Scheduler::update(float dt) {
  // Written as a negated test so that NaN also becomes 0.
  if (!(dt > 0.f)) dt = 0.f;
  // A counter instead of a flag: if a callback calls update() again, the inner pass must not
  // compact the list the outer one is walking.
  ++updating_;
  // Loops by index over the entries present at the start: callbacks may add entries (they wait
  // for the next frame) and mark entries removed (skipped here, erased by compact()).
  const size_t updateCount = updates_.size();
  for (size_t i = 0; i < updateCount; ++i) {
    // The pointer stays good even if a callback makes the vector grow, because the timers are
    // allocated separately and none is erased during a pass.
    Timer* t = updates_[i].get();
    if (t->removed || t->paused) continue;
    Callback cb = t->callback;  // the entry may be replaced while the callback runs
    cb(dt);
  }
  const size_t timerCount = timers_.size();
  for (size_t i = 0; i < timerCount; ++i) {
    Timer* t = timers_[i].get();
    if (t->removed || t->paused) continue;
    t->elapsed += dt;
    double due = t->delayed ? t->delay : t->interval;
    if (t->elapsed < due) continue;
    float sinceLast = static_cast<float>(t->elapsed);
    // Keep the phase of the interval, but never burst several calls after a long frame.
    t->elapsed -= due;
    // With interval 0.5, a call at elapsed 0.6 carries 0.1 over to the next. After a long frame,
    // 1.7 leaves 1.2, a whole interval or more, so the count restarts from 0.
    if (t->elapsed >= t->interval) t->elapsed = 0;
    t->delayed = false;
    // With repeat 2, `remaining` is 2, 1 and 0 at successive calls, and the third is the last. The
    // entry is marked removed before its callback runs, so the callback can schedule the same key
    // anew without that entry being found.
    bool last = t->remaining == 0;
    if (!last && t->remaining != REPEAT_FOREVER) --t->remaining;
    if (last) t->removed = true;
    Callback cb = t->callback;
    cb(sinceLast);
  }
  --updating_;
  if (!updating_) compact();
}

void Scheduler::compact() {
  auto dead = [](const std::unique_ptr<Timer>& t) { return t->removed; };
  updates_.erase(std::remove_if(updates_.begin(), updates_.end(), dead), updates_.end());
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), dead), timers_.end());
  // Moves updates appended during the pass to their place by priority. Keyed timers need no sort,
  // as they run in the order they were added.
  std::stable_sort(updates_.begin(), updates_.end(), [](const std::unique_ptr<Timer>& a, const std::unique_ptr<Timer>& b) {
    return a->priority != b->priority ? a->priority < b->priority : a->serial < b->serial;
  });
}

}  // namespace engine
