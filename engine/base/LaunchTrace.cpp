// LaunchTrace: marks on the monotonic clock, printed only when asked for.
#include "engine/base/LaunchTrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace engine {

void launchMark(const char* what) {
  static const bool on = std::getenv("VK_LAUNCH_TRACE") != nullptr;
  if (!on) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "launch: %.3f %s\n", double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6, what);
}

}  // namespace engine
