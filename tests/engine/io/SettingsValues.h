// The keys and values the settings writer child writes, shared with the test that checks them.
#pragma once

#include <cstdlib>
#include <string>

namespace vktest {

constexpr int kSettingsKeys = 10;

inline std::string settingsKey(int key) { return "k" + std::to_string(key); }

// Lengths vary with the round so pages are rewritten, not just patched in place.
inline std::string settingsValue(long round, int key) {
  std::string value = std::to_string(round) + ":" + std::to_string(key) + ":";
  value.append(static_cast<size_t>((round * 37 + key * 11) % 700), static_cast<char>('a' + key));
  return value;
}

// The round a value was written in, or -1 when the value is not one the writer writes for `key`.
inline long roundOfSettingsValue(const std::string& value, int key) {
  char* end = nullptr;
  long round = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || *end != ':') return -1;
  return settingsValue(round, key) == value ? round : -1;
}

}  // namespace vktest
