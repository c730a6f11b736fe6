// PrescaleWorker: a queue of copies to make, a few threads, and a fence (collect).
#include "engine/render/PrescaleWorker.h"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace engine {

namespace {
int threadCount() {
  int processors = 1;
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
#else
  processors = int(std::thread::hardware_concurrency());
#endif
  return std::clamp(processors - 1, 1, 2);
}
}  // namespace

PrescaleWorker::~PrescaleWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool PrescaleWorker::knownLocked(const PrescaledPictures::Key& key) const {
  for (const PrescaledPictures::Key& making : making_)
    if (making == key) return true;
  for (const PrescaledCopy& queued : queue_)
    if (queued.key == key) return true;
  for (const Made& made : made_)
    if (made.key == key) return true;
  return false;
}

bool PrescaleWorker::submit(const PrescaledCopy& copy) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() >= kMaxQueued || knownLocked(copy.key)) return false;
    queue_.push_back(copy);
    if (threads_.empty())
      for (int i = threadCount(); i > 0; --i) threads_.emplace_back(&PrescaleWorker::run, this);
  }
  wake_.notify_one();
  return true;
}

bool PrescaleWorker::pending(const PrescaledPictures::Key& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return knownLocked(key);
}

std::vector<PrescaleWorker::Made> PrescaleWorker::collect(bool all) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!all) queue_.clear();
  idle_.wait(lock, [this] { return making_.empty() && queue_.empty(); });
  std::vector<Made> made;
  made.swap(made_);
  return made;
}

void PrescaleWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    const PrescaledCopy copy = queue_.front();
    queue_.pop_front();
    making_.push_back(copy.key);
    lock.unlock();
    Image pixels = copy.make();
    lock.lock();
    making_.erase(std::find(making_.begin(), making_.end(), copy.key));
    if (!pixels.empty()) made_.push_back({copy.key, std::move(pixels)});
    idle_.notify_all();
  }
}

}  // namespace engine
