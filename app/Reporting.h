#pragma once
#include "Clock.h"

#include <cstdint>
#include <string>
#include <string_view>

// "hh:nn:ss", the time prefix of panel lines.
std::string TimeText(const LocalTime& t);

// Elapsed time as "59s", "1m 0s" or "1h 0m 0s".
std::string FormatElapsedMs(uint32_t ms);

// A path made safe for a one-line log record: control bytes (a file name may hold a line break
// or a TAB) become '?', so a crafted name cannot forge or split log lines.
std::string OneLineText(std::string_view text);

// The 30-second gate of the resume notice: Pass(now) is true for the first resume and for one
// that comes at least 30 s (unsigned 32-bit tick difference) after the last one that passed.
class TResumeGate {
public:
    static constexpr uint32_t kQuietMs = 30000;
    bool Pass(uint32_t now);

private:
    uint32_t FLastNotice = 0;
};

// Tells a suspend from the growth of the gap between CLOCK_BOOTTIME (counts sleep) and
// CLOCK_MONOTONIC (does not), for machines without logind's signal. Feed it both clocks now
// and then; it answers true once after each sleep longer than the threshold.
class TSleepJumpDetector {
public:
    static constexpr int64_t kThresholdMs = 2000;
    bool Feed(int64_t bootMs, int64_t monoMs);

private:
    bool FPrimed = false;
    int64_t FGap = 0;
};
