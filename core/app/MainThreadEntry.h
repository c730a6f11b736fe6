// How a native entry point hands its work to the core. The services and scene nodes take no
// locks, so their work always runs on the engine's main thread (the thread that steps the
// Stage): at once when the entry is called there, otherwise at the start of the main thread's
// next frame step, after the work other threads handed over before. Nothing thrown in native
// code may cross back into Java, so every piece of work runs guarded: a throw is logged under
// the entry's name and goes no further.
#pragma once

#include <exception>
#include <utility>

#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Stage.h"

class MainThreadEntry {
 public:
  // Runs `body` here and now, logging anything it throws.
  template <typename Body>
  static void guarded(const char* entry, Body&& body) {
    try {
      body();
    } catch (const std::exception& e) {
      engine::log("main", "%s failed: %s", entry, e.what());
    } catch (...) {
      engine::log("main", "%s failed", entry);
    }
  }

  // Runs `work` guarded on the main thread: now when called there, otherwise at its next step.
  template <typename Work>
  static void run(const char* entry, Work work) {
    engine::Stage* stage = engine::Stage::getInstance();
    if (stage->isMainThread()) {
      const bool outer = insideHostCall_;
      insideHostCall_ = true;
      guarded(entry, work);
      insideHostCall_ = outer;
      return;
    }
    stage->getScheduler()->performFunctionInMainThread(
        [entry, work = std::move(work)]() mutable { guarded(entry, work); });
  }

  // True while `run` executes work inside the host's own call, on the main thread: a result
  // reported then would arrive before the host's call returns.
  static bool insideHostCall() { return insideHostCall_; }

 private:
  static inline thread_local bool insideHostCall_ = false;
};
