/*
 * Reads the system clocks: TickMs gives a millisecond counter from the boot-time clock, and Now
 * breaks the real-time clock into local calendar fields.
 */
#include "Clock.h"

#include <ctime>

namespace {
LocalTime FromTimespec(const timespec& ts)
{
    std::tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    LocalTime t;
    t.Year = tm.tm_year + 1900;
    t.Month = tm.tm_mon + 1;
    t.Day = tm.tm_mday;
    t.Hour = tm.tm_hour;
    t.Minute = tm.tm_min;
    t.Second = tm.tm_sec;
    t.Millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}
} // namespace

uint32_t SystemClock::TickMs()
{
    // CLOCK_BOOTTIME keeps counting through suspend, like the tick counter the program expects.
    timespec ts {};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Only the low 32 bits are kept, so the count wraps to 0 about every 49.7 days (2^32 ms).
    return static_cast<uint32_t>(ms);
}

LocalTime SystemClock::Now()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return FromTimespec(ts);
}
