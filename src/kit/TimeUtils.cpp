/*
 * Reads the wall clock, so successive values can go backwards.
 */
#include "kit/TimeUtils.h"

#include <chrono>

std::int64_t TimeUtils::CurrentTimeMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
