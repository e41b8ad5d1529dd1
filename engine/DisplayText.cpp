#include "DisplayText.h"
#include "LocaleText.h"

#include <atomic>
#include <cmath>
#include <cstdio>

int64_t RoundHalfEven(double v)
{
    return static_cast<int64_t>(std::nearbyint(v)); // default rounding mode: to nearest, ties to even
}

namespace {
std::atomic<char> gSeparatorOverride {0};

char LocaleSeparator()
{
    // Read once: the user's format does not change under a running program.
    static const char sep = UserDecimalSeparator();
    return sep;
}
} // namespace

char DecimalSeparator()
{
    const char o = gSeparatorOverride.load();
    return o ? o : LocaleSeparator();
}

void SetDecimalSeparatorForTesting(char sep) { gSeparatorOverride.store(sep); }

std::string FormatSize(int64_t n)
{
    char buf[64];
    const char* unit = nullptr;
    double value = 0;
    if (n > 1073741824LL) {
        value = static_cast<double>(n) / 1073741824.0;
        unit = " GB";
    } else if (n > 1048576LL) {
        value = static_cast<double>(n) / 1048576.0;
        unit = " MB";
    } else if (n > 1024) {
        value = static_cast<double>(n) / 1024.0;
        unit = " KB";
    }
    if (!unit) {
        std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(n));
        return buf;
    }
    // Hundredths rounded half away from zero (printf would round an exact half to even:
    // 1,152 bytes must read 1.13 KB, not 1.12 KB).
    const long long hundredths = std::llround(value * 100.0);
    std::snprintf(buf, sizeof buf, "%lld%c%02lld%s", hundredths / 100, DecimalSeparator(), hundredths % 100, unit);
    return buf;
}
