#pragma once
#include <atomic>
#include <cstdint>

// Local calendar time with milliseconds, as the log files and the panel print it.
struct LocalTime {
    int Year = 1970, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The one source of time for the engine, the support code and the window. Tests install a
// ManualClock so that time gates and date-dependent file names are checked without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since boot, 32 bits, wrapping; differences are taken in uint32_t.
    virtual uint32_t TickMs() = 0;
    virtual LocalTime Now() = 0;
};

class SystemClock final : public Clock {
public:
    uint32_t TickMs() override;
    LocalTime Now() override;
};

// A clock that only moves when told to. Safe to read from any thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(uint32_t tick = 1000000) : FTick(tick) { }
    uint32_t TickMs() override { return FTick.load(std::memory_order_relaxed); }
    LocalTime Now() override;
    void SetTick(uint32_t t) { FTick.store(t, std::memory_order_relaxed); }
    void Advance(uint32_t ms) { FTick.fetch_add(ms, std::memory_order_relaxed); }
    void SetNow(const LocalTime& t);

private:
    std::atomic<uint32_t> FTick;
    std::atomic<bool> FNowSet {false};
    LocalTime FNow;
};

// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void SetClock(Clock* clock);
Clock& CurrentClock();

inline uint32_t GetTickCount() { return CurrentClock().TickMs(); }
inline LocalTime NowLocal() { return CurrentClock().Now(); }

// RAII installer for tests.
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { SetClock(&c); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};
