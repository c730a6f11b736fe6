/*
 * Reads the system clock afresh on each call, storing nothing.
 */
#include "core/util/TimeHelper.h"

time_t TimeHelper::getCurrentLocalTime() { return std::time(nullptr); }
