/*
 * Text helpers for times and log lines, plus two small state machines for noticing a resume.
 * TResumeGate remembers the last tick it passed, and TSleepJumpDetector keeps the previous clock
 * gap between calls.
 */
#include "Reporting.h"

#include <cstdio>

std::string TimeText(const LocalTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
    return buf;
}

std::string FormatElapsedMs(uint32_t ms)
{
    const uint32_t h = ms / 3600000;
    // 3723000 ms gives h 1, m 3723 % 3600 / 60 = 2, s 3, so the text is "1h 2m 3s".
    const uint32_t m = (ms / 1000) % 3600 / 60;
    const uint32_t s = (ms / 1000) % 60;
    char buf[64];
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%uh %um %us", h, m, s);
    else if (m > 0)
        std::snprintf(buf, sizeof buf, "%um %us", m, s);
    else
        std::snprintf(buf, sizeof buf, "%us", s);
    return buf;
}

std::string OneLineText(std::string_view text)
{
    std::string r(text);
    for (char& c : r)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return r;
}

bool TResumeGate::Pass(uint32_t now)
{
    // 0 stands for no notice yet. Unsigned subtraction stays correct across a tick wrap.
    if (FLastNotice != 0 && now - FLastNotice < kQuietMs)
        return false;
    FLastNotice = now;
    return true;
}

bool TSleepJumpDetector::Feed(int64_t bootMs, int64_t monoMs)
{
    const int64_t gap = bootMs - monoMs;
    // The first feed only primes. Gaps of 100 then 2600 differ by 2500, which is at least 2000, so
    // the second feed answers true.
    const bool jumped = FPrimed && gap - FGap >= kThresholdMs;
    FPrimed = true;
    FGap = gap;
    return jumped;
}
