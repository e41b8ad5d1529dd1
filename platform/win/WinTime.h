#pragma once
#include <cstdint>

// 100-ns intervals from 1601 to 1970.
inline constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

// A Windows time (100-ns intervals since 1601) as nanoseconds since 1970, as the records keep it.
inline int64_t UnixTimeNsOfTicks(int64_t ticks) { return (ticks - kUnixEpochTicks) * 100; }
