// A fixed set of threads running queued jobs in order of arrival. The queue may be bounded:
// post() then refuses a job instead of letting a crowd wait without limit (the devserver's
// login hashing answers "busy" this way). Idle threads sleep on a condition variable.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vkdev {

class WorkerPool {
 public:
  // maxWaiting 0: no bound on waiting jobs.
  WorkerPool(size_t threads, size_t maxWaiting = 0);
  ~WorkerPool();  // stop()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when the queue is full or the pool stopped; the job is then dropped unrun.
  bool post(std::function<void()> job);
  // Lets running jobs finish, drops waiting ones (destroyed unrun) and joins the threads.
  void stop();
  size_t threads() const { return threads_.size(); }

 private:
  void work();

  size_t maxWaiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vkdev
