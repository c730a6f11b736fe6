/*
 * Builds each line in a fixed stack buffer, prefix first, and writes it with one call, unless the
 * flag is off.
 */
#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace engine {
namespace {
std::atomic<bool> g_enabled{true};
}

// Relaxed order is enough because the flag guards no other data.
void setLogEnabled(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }
bool isLogEnabled() { return g_enabled.load(std::memory_order_relaxed); }

void log(const char* tag, const char* format, ...) {
  if (!isLogEnabled()) return;
  char line[2048];
  int used = std::snprintf(line, sizeof line, "[%s] ", tag ? tag : "");
  if (used < 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(line + used, sizeof line - static_cast<size_t>(used), format, args);
  va_end(args);
  // One fputs call keeps lines from different threads whole.
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace engine
