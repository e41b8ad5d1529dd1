/*
 * Sends time reads to the installed clock, else to the system clock; a ManualClock reports system
 * local time until SetNow is first called.
 */
#include "Clock.h"

#include <mutex>

namespace {
SystemClock gSystemClock;
std::atomic<Clock*> gClock {nullptr};
std::mutex gNowMutex;
} // namespace

LocalTime ManualClock::Now()
{
    if (!FNowSet.load())
        return gSystemClock.Now();
    std::lock_guard<std::mutex> lock(gNowMutex);
    return FNow;
}

void ManualClock::SetNow(const LocalTime& t)
{
    std::lock_guard<std::mutex> lock(gNowMutex);
    FNow = t;
    FNowSet.store(true);
}

void SetClock(Clock* clock) { gClock.store(clock); }

Clock& CurrentClock()
{
    Clock* c = gClock.load();
    return c ? *c : gSystemClock;
}
