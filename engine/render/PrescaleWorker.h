// PrescaleWorker: threads that make pre-scaled copies (PrescaledCopy) the renderer expects to
// need soon: the next zoom step of each zooming picture, in the pinch's direction, while the
// frame is drawn on the calling thread.
//
// The copies read texture pixels, which only the main thread changes and only outside a render:
// so the renderer submits during render() and calls collect() before render() returns, which
// drops the copies not begun and waits for those being made (at most one copy's time). What
// collect() hands back the renderer stores as if it had made it then. At most kMaxQueued copies
// wait at a time, and their bytes are the caller's to bound (it asks only for what fits its
// budget).
// Threads: one less than the processors this process may run on, at most two and at least one,
// so the frame's own thread keeps a processor. submit, pending and collect are for one thread
// (the renderer's); the workers start with the first submit and end with the object.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/render/PrescaledCopy.h"

namespace engine {

class PrescaleWorker {
 public:
  static constexpr size_t kMaxQueued = 64;

  struct Made {
    PrescaledPictures::Key key;
    Image pixels;
    PrescaledPictures::Shape shape;  // worked out on the worker too
  };

  PrescaleWorker() = default;
  ~PrescaleWorker();
  PrescaleWorker(const PrescaleWorker&) = delete;
  PrescaleWorker& operator=(const PrescaleWorker&) = delete;

  // Queues `copy`; false when the queue is full or a copy of that key is queued, being made or
  // made and not yet collected.
  bool submit(const PrescaledCopy& copy);
  // Whether a copy of `key` is queued, being made or made and not yet collected.
  bool pending(const PrescaledPictures::Key& key);
  // Drops the copies not begun (or, with `all`, waits for them too), waits for those being made,
  // and returns the copies made since the last collect.
  std::vector<Made> collect(bool all = false);
  // Runs band(0) .. band(count - 1) on the workers and the calling thread at once (before any
  // queued copy), and returns when all have run. The bands must touch disjoint pixels.
  void runBands(int count, const std::function<void(int)>& band);

 private:
  void run();
  bool knownLocked(const PrescaledPictures::Key& key) const;
  void startLocked();

  std::mutex mutex_;
  std::condition_variable wake_;  // a copy queued, or the end
  std::condition_variable idle_;  // a copy being made is done
  std::deque<PrescaledCopy> queue_;
  std::vector<Made> made_;
  std::vector<PrescaledPictures::Key> making_;  // the copies being made now
  // The bands of runBands: the next to take and how many have run.
  const std::function<void(int)>* band_ = nullptr;
  int bands_ = 0, nextBand_ = 0, bandsDone_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace engine
