// Figures: same-run ratios of a measurement to its baseline, measured interleaved.
//
// Absolute times do not hold across machines, and on a shared machine they drift within a run;
// so every contender of a figure (the thing measured and its baseline) runs once per round, in
// turn, for many rounds, and a figure is the ratio of the contenders' median round times.
// Times are the thread's CPU time, so a round in which the scheduler preempts the program does
// not count the time spent waiting (memory and cache contention from other programs still do). Each
// figure is printed with its goal, and once more in the summary at the end of the program.
// Header-only; the benchmark programs include it from bench/support.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace vkbench {

// CPU seconds of the calling thread.
inline double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One thing measured: `run` is timed; `prepare`, when set, runs untimed before each call.
struct Contender {
  Contender(std::function<void()> r, std::function<void()> p = {}) : run(std::move(r)), prepare(std::move(p)) {}
  std::function<void()> run;
  std::function<void()> prepare;
};

// Seconds per call of each contender, the median over `rounds` rounds in which every contender
// runs `calls` times in a row, in the order given.
inline std::vector<double> interleavedMedians(const std::vector<Contender>& contenders, int rounds, int calls = 1) {
  std::vector<std::vector<double>> times(contenders.size());
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < contenders.size(); ++i) {
      std::chrono::duration<double> spent{0};
      for (int c = 0; c < calls; ++c) {
        if (contenders[i].prepare) contenders[i].prepare();
        const double start = threadSeconds();
        contenders[i].run();
        spent += std::chrono::duration<double>(threadSeconds() - start);
      }
      times[i].push_back(spent.count() / calls);
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& t : times) {
    std::sort(t.begin(), t.end());
    medians.push_back(t.empty() ? 0.0 : t[t.size() / 2]);
  }
  return medians;
}

struct Figure {
  std::string name;
  double value;
  double goal;  // the figure must be at most this; kNoGoal for a figure shown for comparison
};
constexpr double kNoGoal = 1e9;

inline std::vector<Figure>& figures() {
  static std::vector<Figure> all;
  return all;
}

// Records `value` (a ratio) against its goal, as counters of `state` and for the summary.
inline void reportFigure(benchmark::State& state, const std::string& name, double value, double goal) {
  figures().push_back({name, value, goal});
  state.counters["ratio"] = value;
  state.counters["goal"] = goal;
}

// Milliseconds as a counter (Google Benchmark's own time column covers the whole figure).
inline void reportMillis(benchmark::State& state, const std::string& name, double seconds) {
  state.counters[name] = seconds * 1e3;
}

inline void printFigures() {
  if (figures().empty()) return;
  std::printf("\nfigure                                              ratio\n");
  for (const Figure& f : figures()) {
    if (f.goal >= kNoGoal) std::printf("%-48s %7.3f  (no goal)\n", f.name.c_str(), f.value);
    else std::printf("%-48s %7.3f  goal <= %.2f %s\n", f.name.c_str(), f.value, f.goal, f.value <= f.goal ? "ok" : "MISSED");
  }
}

}  // namespace vkbench
