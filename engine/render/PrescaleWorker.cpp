// PrescaleWorker: a queue of copies to make, a few threads, and a fence (collect).
#include "engine/render/PrescaleWorker.h"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace engine {

namespace {
// With 4 processors 3 are left over and the clamp gives 2 workers; with 1, or an unknown count of
// 0, it still gives 1, so a queued copy always has a thread to make it.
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

// A copy or band under way is finished before its thread can be joined; copies still queued are
// dropped. The flag is set under the mutex so that a worker about to wait cannot miss it.
PrescaleWorker::~PrescaleWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// The caller holds mutex_. A key moves from queue_ to making_ to made_ under that lock, so it is
// found at every stage in between.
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
    // Only waiting copies count towards the limit; those being made have left the queue.
    if (queue_.size() >= kMaxQueued || knownLocked(copy.key)) return false;
    queue_.push_back(copy);
    startLocked();
  }
  wake_.notify_one();
  return true;
}

void PrescaleWorker::startLocked() {
  if (threads_.empty())
    for (int i = threadCount(); i > 0; --i) threads_.emplace_back(&PrescaleWorker::run, this);
}

// The calling thread takes bands too, so the work gets done even while the workers are busy with
// copies. Each index is taken under the lock, so no band runs twice.
void PrescaleWorker::runBands(int count, const std::function<void(int)>& band) {
  if (count <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  startLocked();
  band_ = &band;
  bands_ = count;
  nextBand_ = bandsDone_ = 0;
  wake_.notify_all();
  while (nextBand_ < bands_) {
    const int mine = nextBand_++;
    lock.unlock();
    band(mine);
    lock.lock();
    ++bandsDone_;
  }
  // Having no band left to take does not mean all have run: with 3 bands, a worker may still be in
  // band 1 when the caller finishes band 2. Returning then would leave that worker with a dead
  // `band`.
  idle_.wait(lock, [this] { return bandsDone_ == bands_; });
  band_ = nullptr;
  bands_ = nextBand_ = bandsDone_ = 0;
}

bool PrescaleWorker::pending(const PrescaledPictures::Key& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return knownLocked(key);
}

std::vector<PrescaleWorker::Made> PrescaleWorker::collect(bool all) {
  std::unique_lock<std::mutex> lock(mutex_);
  // With the queue emptied, the wait below covers only copies already begun, whose source pixels
  // are still being read.
  if (!all) queue_.clear();
  idle_.wait(lock, [this] { return making_.empty() && queue_.empty(); });
  std::vector<Made> made;
  made.swap(made_);
  return made;
}

void PrescaleWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty() || (band_ && nextBand_ < bands_); });
    if (stop_) return;
    if (band_ && nextBand_ < bands_) {
      // The reference stays good without the lock because runBands cannot return until this band
      // is counted in bandsDone_.
      const std::function<void(int)>& band = *band_;
      const int mine = nextBand_++;
      lock.unlock();
      band(mine);
      lock.lock();
      if (++bandsDone_ == bands_) idle_.notify_all();
      continue;
    }
    const PrescaledCopy copy = queue_.front();
    queue_.pop_front();
    making_.push_back(copy.key);
    lock.unlock();
    Image pixels = copy.make();
    PrescaledPictures::Shape shape;
    if (!pixels.empty()) shape = PrescaledPictures::describe(pixels);
    lock.lock();
    // The key is in making_ once, since submit refuses known keys. An empty result is not kept in
    // made_, so its key may be submitted again.
    making_.erase(std::find(making_.begin(), making_.end(), copy.key));
    if (!pixels.empty()) made_.push_back({copy.key, std::move(pixels), std::move(shape)});
    idle_.notify_all();
  }
}

}  // namespace engine
