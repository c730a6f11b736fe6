// TimeHelper: the current time for game code. Static operations only.
#pragma once

#include <ctime>

class TimeHelper {
 public:
  TimeHelper() = delete;

  // Whole seconds since the Unix epoch (the C library's calendar time; no time-zone shift
  // despite the name).
  static time_t getCurrentLocalTime();
};
