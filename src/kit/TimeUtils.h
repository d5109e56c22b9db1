#pragma once

#include <cstdint>

class TimeUtils {
public:
    // Whole milliseconds since 1970-01-01 00:00:00 UTC, from the system (wall) clock.
    static std::int64_t CurrentTimeMillis();
};
