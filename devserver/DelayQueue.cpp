/*
 * Callers and one worker share a map of jobs keyed by due time, under one mutex. post() adds a job
 * and wakes the worker, which sleeps until the earliest is due and runs it unlocked, so a job may
 * itself call post(). stop() empties the map, then joins the worker.
 */
#include "devserver/DelayQueue.h"

namespace vkdev {

DelayQueue::DelayQueue(size_t maxWaiting) : maxWaiting_(maxWaiting), thread_([this] { work(); }) {}

DelayQueue::~DelayQueue() { stop(); }

bool DelayQueue::post(int64_t delayMs, std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || jobs_.size() >= maxWaiting_) return false;
    jobs_.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(job));
  }
  wake_.notify_one();
  return true;
}

void DelayQueue::stop() {
  std::multimap<Clock::time_point, std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  dropped.clear();  // outside the lock: a dropped job's captures may answer as they go
}

void DelayQueue::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (jobs_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto due = jobs_.begin()->first;
    // An earlier job or a spurious wakeup can end the wait, so each round looks at the first entry
    // afresh.
    if (Clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    std::function<void()> job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    lock.unlock();
    job();
    // Frees the captures before locking again, so a destructor that calls post() cannot deadlock.
    job = nullptr;
    lock.lock();
  }
}

}  // namespace vkdev
