// Debug log: one line per call on standard error, "[tag] message". Safe from any thread.
#pragma once

namespace engine {

// printf-style; the line ends with a newline added here. Never pass secrets (tokens, passwords).
void log(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Silences or restores the log (benchmarks and fuzzers turn it off).
void setLogEnabled(bool enabled);
bool isLogEnabled();

}  // namespace engine
