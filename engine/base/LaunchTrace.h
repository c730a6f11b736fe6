// LaunchTrace: time stamps along a program's start, for finding where a cold start spends its
// time. With the environment variable VK_LAUNCH_TRACE set, every mark prints one line to
// standard error, "launch: MS WHAT", MS the monotonic clock in milliseconds (the clock
// scripts/launch-trace reads before it starts the program, so the dynamic loading before main
// shows too). Without it a mark costs one test of a flag. Thread-safe.
#pragma once

namespace engine {

void launchMark(const char* what);

}  // namespace engine
