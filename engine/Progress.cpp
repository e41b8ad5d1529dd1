/*
 * Tracks scan progress and turns it into throttled reports: overall and per-file percentages, the
 * current file name, files and bytes left, and an ETA. Byte counts come in through AccountBytes,
 * which computes the overall fraction and, once 250 ms have passed since the last rate sample,
 * reports the percentage and calls UpdateEta. UpdateEta samples at most once a second, smooths
 * file and byte rates, and derives the remaining time. The current-file and per-file reports share
 * one UI tick. ResetProgress starts a pass. FormatSize prints sizes with the locale's decimal
 * separator.
 */
#include "Clock.h"
#include "DupFinder.h"

#include <cmath>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>

// Ties go to even under the default rounding mode, e.g. 2.5 becomes 2 and 3.5 becomes 4. The
// percentages use this; FormatSize does not.
int64_t RoundHalfEven(double v)
{
    return static_cast<int64_t>(std::nearbyint(v)); // default rounding mode: to nearest, ties to even
}

// FStartTick and FLastTick restart together, so the first rate sample measures from here.
// FLastUiTick is left as it is.
void TDupFinder::ResetProgress()
{
    FProcessedBytes = 0;
    FProcessedFiles = 0;
    FLastBytesRead = 0;
    FTotalBytesRead = 0;
    FLastFilesDone = 0;
    FBytesPerSec = 0.0;
    FFilesPerSec = 0.0;
    FNoticeShown = false;
    FStartTick = FLastTick = GetTickCount();
    if (OnOverallProgress)
        OnOverallProgress(0);
}

// FLastUiTick is shared with ReportFileProgress, so name and file-percentage updates together
// reach the UI at most once per 80 ms. Unsigned tick subtraction stays correct when the 32-bit
// counter wraps.
void TDupFinder::ReportCurrentFile(const std::string& text)
{
    if (!OnCurrentFile)
        return;
    const uint32_t now = GetTickCount();
    if (now - FLastUiTick >= 80) {
        OnCurrentFile(text);
        FLastUiTick = now;
    }
}

// The throttle is checked before the string is built, so a skipped call costs no name extraction
// or concatenation.
void TDupFinder::ReportCurrentFile(const char* prefix, const std::string& path)
{
    if (!OnCurrentFile || GetTickCount() - FLastUiTick < 80)
        return;
    ReportCurrentFile(prefix + ExtractFileName(path));
}

// The group's bytes are capped at FGroupBudget, so extra reads within a group cannot push the
// fraction past it. Example: 600 processed plus 150 of the group out of 1000 total gives 75%. Only
// UpdateEta advances FLastTick, so once 250 ms have passed, every call reports until the next
// one-second sample.
void TDupFinder::AccountBytes(int64_t n)
{
    FTotalBytesRead += n;
    FGroupBytesDone += n;
    if (FGroupBytesDone > FGroupBudget)
        FGroupBytesDone = FGroupBudget;
    if (FTotalBytes > 0) {
        const double fraction = static_cast<double>(FProcessedBytes + FGroupBytesDone) / static_cast<double>(FTotalBytes);
        if (GetTickCount() - FLastTick >= 250) {
            if (OnOverallProgress)
                OnOverallProgress(static_cast<int>(RoundHalfEven(fraction * 100)));
            UpdateEta(fraction);
        }
    }
}

// A fileSize of zero or less is skipped, which avoids dividing by zero. Example: 1 of 3 bytes
// gives 33.33, reported as 33.
void TDupFinder::ReportFileProgress(int64_t done, int64_t fileSize)
{
    if (!OnFileProgress || fileSize <= 0)
        return;
    const uint32_t now = GetTickCount();
    if (now - FLastUiTick >= 80) {
        OnFileProgress(static_cast<int>(RoundHalfEven(static_cast<double>(done) * 100 / static_cast<double>(fileSize))));
        FLastUiTick = now;
    }
}

// This counts FProcessedBytes alone, without the current group's partial bytes.
void TDupFinder::ReportEndOfRun()
{
    if (FTotalBytes <= 0)
        return;
    const double fraction = static_cast<double>(FProcessedBytes) / static_cast<double>(FTotalBytes);
    if (OnOverallProgress)
        OnOverallProgress(static_cast<int>(RoundHalfEven(fraction * 100)));
    UpdateEta(fraction);
}

void TDupFinder::UpdateEta(double fraction)
{
    if (fraction <= 0)
        return;
    // Capping the fraction at 0.999 keeps the remaining estimate positive, so the ETA never reads
    // zero while the pass is still running.
    if (fraction >= 1.0)
        fraction = 0.999;
    const uint32_t now = GetTickCount();
    const uint32_t dt = now - FLastTick;
    if (dt < 1000)
        return;

    const int32_t df = FProcessedFiles - FLastFilesDone;
    FLastFilesDone = FProcessedFiles;
    if (df > 0) {
        const double rate = static_cast<double>(df) * 1000.0 / dt;
        // The first sample is taken as it is; later ones weigh 12%. Example: 100 before and 200
        // measured gives 0.12*200 + 0.88*100 = 112.
        FFilesPerSec = FFilesPerSec <= 0 ? rate : 0.12 * rate + 0.88 * FFilesPerSec;
        // This is shown once per pass, after 3 seconds, and only while the smoothed rate exceeds 1
        // file/sec.
        if (!FNoticeShown && FFilesPerSec > 1.0 && now - FStartTick > 3000) {
            FNoticeShown = true;
            if (OnNotice) {
                char buf[200];
                std::snprintf(buf, sizeof buf,
                              "Files are now too small for the Current File progress bar to show anything "
                              "meaningful.\t(processing faster than 1 file/sec, ~%.0f files/sec)",
                              FFilesPerSec);
                OnNotice(buf);
            }
        }
    }

    if (OnFilesLeft) {
        if (FProcessedFiles < FTotalFiles) {
            int64_t bytesLeft = FTotalBytes - FProcessedBytes;
            if (bytesLeft < 0)
                bytesLeft = 0;
            const int filesLeft = FTotalFiles - FProcessedFiles;
            char buf[160];
            if (FFilesPerSec > 0)
                std::snprintf(buf, sizeof buf, "%d files / %s left (~%.0f files/sec)", filesLeft,
                              FormatSize(bytesLeft).c_str(), FFilesPerSec);
            else
                std::snprintf(buf, sizeof buf, "%d files / %s left", filesLeft, FormatSize(bytesLeft).c_str());
            OnFilesLeft(buf);
        } else {
            OnFilesLeft("");
        }
    }

    // FLastTick and FLastBytesRead advance even when no bytes were read, so the next sample covers
    // only the following interval.
    const int64_t db = FTotalBytesRead - FLastBytesRead;
    FLastTick = now;
    FLastBytesRead = FTotalBytesRead;
    if (db <= 0)
        return;
    const double rate = static_cast<double>(db) * 1000.0 / dt;
    FBytesPerSec = FBytesPerSec <= 0 ? rate : 0.12 * rate + 0.88 * FBytesPerSec;

    // No ETA is shown in the first 2 seconds. Example: 3725 s left prints "ETA: 1h 2m 5s".
    if (now - FStartTick >= 2000 && FBytesPerSec > 0) {
        const double remaining = (1.0 - fraction) * static_cast<double>(FTotalBytes);
        const int64_t ms = RoundHalfEven(remaining / FBytesPerSec * 1000.0);
        const int64_t s = ms / 1000;
        const int h = static_cast<int>(s / 3600);
        const int m = static_cast<int>((s % 3600) / 60);
        const int sec = static_cast<int>((s % 3600) % 60);
        char buf[64];
        if (h > 0)
            std::snprintf(buf, sizeof buf, "ETA: %dh %dm %ds", h, m, sec);
        else if (m > 0)
            std::snprintf(buf, sizeof buf, "ETA: %dm %ds", m, sec);
        else
            std::snprintf(buf, sizeof buf, "ETA: %ds", sec);
        if (OnEta)
            OnEta(buf);
    }
}

namespace {
// Zero means no override.
std::atomic<char> gSeparatorOverride{0};

char LocaleSeparator()
{
    // Read once from the user's LC_NUMERIC without switching the process locale, which would
    // change how every other number in the program is parsed and printed.
    static const char sep = [] {
        char result = '.';
        if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
            const char* radix = nl_langinfo_l(RADIXCHAR, loc);
            // Only a one-character radix is used; a longer one leaves '.'.
            if (radix && radix[0] && !radix[1])
                result = radix[0];
            freelocale(loc);
        }
        return result;
    }();
    return sep;
}
} // namespace

char DecimalSeparator()
{
    const char o = gSeparatorOverride.load();
    return o ? o : LocaleSeparator();
}

void SetDecimalSeparatorForTesting(char sep) { gSeparatorOverride.store(sep); }

// The unit thresholds are strict. 1024 bytes prints "1024 B", and exactly 1,048,576 prints
// "1024.00 KB".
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
    // %02lld pads the hundredths: 105 hundredths prints "1.05".
    std::snprintf(buf, sizeof buf, "%lld%c%02lld%s", hundredths / 100, DecimalSeparator(), hundredths % 100, unit);
    return buf;
}
