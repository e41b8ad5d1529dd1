/*
 * Tracks the progress of one grouping pass and turns it into throttled event calls. Start resets
 * every counter; each size run is bracketed by BeginRun and EndRun, and the reads between them go
 * through AccountBytes, AccountSkipped or FileReadAtOnce, which reach AdvanceRun for the overall
 * percent. Two clock gates are shared. FLastUiTick limits the current-file text and the file
 * percent together to one update per 80 ms. FLastTick spaces the overall percent and the speed,
 * files-left and ETA refreshes, and only UpdateEta moves it, once at least a second has passed.
 * Tick differences are taken in uint32_t, so they stay correct when the counter wraps.
 */
#include "ScanProgress.h"

#include "PathText.h"

#include "Clock.h"
#include "DisplayText.h"
#include "FinderEvents.h"

#include <cstdio>

// FLastTick starts at construction, so UpdateEta has a base interval even when Start is never
// called; FLastUiTick starts at 0.
TScanProgress::TScanProgress(const TFinderEvents& events) : FEvents(events), FLastTick(GetTickCount()) { }

void TScanProgress::Start(int64_t totalBytes, int32_t totalFiles)
{
    FTotalBytes = totalBytes;
    FTotalFiles = totalFiles;
    FProcessedBytes = 0;
    FProcessedFiles = 0;
    FLastBytesRead = 0;
    FTotalBytesRead = 0;
    FLastFilesDone = 0;
    FBytesPerSec = 0.0;
    FFilesPerSec = 0.0;
    FNoticeShown = false;
    // Both ticks restart here, and the 2 s ETA and 3 s notice warm-ups count from this moment.
    FStartTick = FLastTick = GetTickCount();
    if (FEvents.OnOverallProgress)
        FEvents.OnOverallProgress(0);
}

void TScanProgress::BeginRun(int64_t budget)
{
    FGroupBytesDone = 0;
    FGroupBudget = budget;
}

void TScanProgress::EndRun(int32_t files)
{
    // The whole budget is added whatever was read: a budget of 1000 with 600 bytes seen still adds
    // 1000.
    FProcessedBytes += FGroupBudget;
    FProcessedFiles += files;
    FGroupBytesDone = 0;
    // The percent is sent here without the 250 ms gate; UpdateEta still applies its own one-second
    // gate.
    ReportEndOfRun();
}

void TScanProgress::ReportCurrentFile(const std::string& text)
{
    if (!FEvents.OnCurrentFile)
        return;
    const uint32_t now = GetTickCount();
    // Unsigned subtraction survives a wrap: now 10 and last 4294967290 give 16.
    if (now - FLastUiTick >= 80) {
        FEvents.OnCurrentFile(text);
        FLastUiTick = now;
    }
}

void TScanProgress::ReportCurrentFile(const char* prefix, std::string_view path)
{
    // The gate is checked before the string is built, so a closed gate allocates nothing; the
    // other overload reads the clock again.
    if (!FEvents.OnCurrentFile || GetTickCount() - FLastUiTick < 80)
        return;
    ReportCurrentFile(prefix + ExtractFileName(path));
}

void TScanProgress::AccountBytes(int64_t n)
{
    FTotalBytesRead += n;
    // Read bytes count twice: once as read for the speed, and once as run progress through
    // AccountSkipped.
    AccountSkipped(n);
}

void TScanProgress::AccountSkipped(int64_t n) { AdvanceRun(n, GetTickCount()); }

void TScanProgress::FileReadAtOnce(
    const char* prefix, std::string_view path, int64_t bytes, int64_t fileSize, bool advancesRun)
{
    // One look at the clock for the whole file: the text's and the percent's gate is one, so a
    // file read in one go shows its name or, with no one showing names, its percent.
    const uint32_t now = GetTickCount();
    if (now - FLastUiTick >= 80) {
        if (FEvents.OnCurrentFile) {
            FEvents.OnCurrentFile(prefix + ExtractFileName(path));
            FLastUiTick = now;
        } else if (FEvents.OnFileProgress && fileSize > 0) {
            FEvents.OnFileProgress(
                static_cast<int>(RoundHalfEven(static_cast<double>(bytes) * 100 / static_cast<double>(fileSize))));
            FLastUiTick = now;
        }
    }
    FTotalBytesRead += bytes;
    if (advancesRun)
        AdvanceRun(bytes, now);
}

void TScanProgress::AdvanceRun(int64_t n, uint32_t now)
{
    FGroupBytesDone += n;
    // The clamp keeps a run from passing its share: with a budget of 100, reads of 70 then 50
    // leave 100.
    if (FGroupBytesDone > FGroupBudget)
        FGroupBytesDone = FGroupBudget;
    if (FTotalBytes > 0) {
        // For example, 4000 bytes of finished runs plus 500 of this run, out of 10000, gives 0.45,
        // sent as 45.
        const double fraction =
            static_cast<double>(FProcessedBytes + FGroupBytesDone) / static_cast<double>(FTotalBytes);
        // FLastTick moves only when UpdateEta completes a refresh, so once 250 ms have passed,
        // each call reports until that refresh.
        if (now - FLastTick >= 250) {
            if (FEvents.OnOverallProgress)
                FEvents.OnOverallProgress(static_cast<int>(RoundHalfEven(fraction * 100)));
            UpdateEta(fraction);
        }
    }
}

void TScanProgress::ReportFileProgress(int64_t done, int64_t fileSize)
{
    if (!FEvents.OnFileProgress || fileSize <= 0)
        return;
    const uint32_t now = GetTickCount();
    if (now - FLastUiTick >= 80) {
        const double percent = static_cast<double>(done) * 100 / static_cast<double>(fileSize);
        FEvents.OnFileProgress(static_cast<int>(RoundHalfEven(percent)));
        FLastUiTick = now;
    }
}

void TScanProgress::ReportEndOfRun()
{
    if (FTotalBytes <= 0)
        return;
    // Only finished runs count here, because EndRun has already zeroed FGroupBytesDone.
    const double fraction = static_cast<double>(FProcessedBytes) / static_cast<double>(FTotalBytes);
    if (FEvents.OnOverallProgress)
        FEvents.OnOverallProgress(static_cast<int>(RoundHalfEven(fraction * 100)));
    UpdateEta(fraction);
}

void TScanProgress::UpdateEta(double fraction)
{
    if (fraction <= 0)
        return;
    // Capping the fraction keeps the remaining bytes above zero: 1.0 becomes 0.999.
    if (fraction >= 1.0)
        fraction = 0.999;
    const uint32_t now = GetTickCount();
    const uint32_t dt = now - FLastTick;
    // The return comes before FLastTick changes, so short intervals add up until a full second has
    // passed.
    if (dt < 1000)
        return;

    const int32_t df = FProcessedFiles - FLastFilesDone;
    FLastFilesDone = FProcessedFiles;
    if (df > 0) {
        const double rate = static_cast<double>(df) * 1000.0 / dt;
        // Exponential smoothing weights the new rate at 12%: a previous 10 and a new 20 give 11.2.
        FFilesPerSec = FFilesPerSec <= 0 ? rate : 0.12 * rate + 0.88 * FFilesPerSec;
        // The notice goes out at most once per Start, and only after 3 s above 1 file/sec.
        if (!FNoticeShown && FFilesPerSec > 1.0 && now - FStartTick > 3000) {
            FNoticeShown = true;
            if (FEvents.OnNotice) {
                char buf[200];
                std::snprintf(buf, sizeof buf,
                    "Files are now too small for the Current File progress bar to show anything "
                    "meaningful.\t(processing faster than 1 file/sec, ~%.0f files/sec)",
                    FFilesPerSec);
                FEvents.OnNotice(buf);
            }
        }
    }

    if (FEvents.OnFilesLeft) {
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
            FEvents.OnFilesLeft(buf);
        } else {
            // An empty text clears the files-left display once every file is done.
            FEvents.OnFilesLeft("");
        }
    }

    const int64_t db = FTotalBytesRead - FLastBytesRead;
    // The tick moves even when no bytes were read, so the next rate covers only the new interval.
    FLastTick = now;
    FLastBytesRead = FTotalBytesRead;
    if (db <= 0)
        return;
    const double rate = static_cast<double>(db) * 1000.0 / dt;
    FBytesPerSec = FBytesPerSec <= 0 ? rate : 0.12 * rate + 0.88 * FBytesPerSec;

    if (now - FStartTick >= 2000 && FBytesPerSec > 0) {
        // The remaining bytes come from the fraction: 0.6 of 10,000,000,000 bytes at 100,000,000
        // B/s gives 40000 ms, shown as "ETA: 40s".
        const double remaining = (1.0 - fraction) * static_cast<double>(FTotalBytes);
        const int64_t ms = RoundHalfEven(remaining / FBytesPerSec * 1000.0);
        const int64_t s = ms / 1000;
        const int h = static_cast<int>(s / 3600);
        const int m = static_cast<int>((s % 3600) / 60);
        // For example, 3725 s gives 1h 2m 5s.
        const int sec = static_cast<int>((s % 3600) % 60);
        char buf[64];
        if (h > 0)
            std::snprintf(buf, sizeof buf, "ETA: %dh %dm %ds", h, m, sec);
        else if (m > 0)
            std::snprintf(buf, sizeof buf, "ETA: %dm %ds", m, sec);
        else
            std::snprintf(buf, sizeof buf, "ETA: %ds", sec);
        if (FEvents.OnEta)
            FEvents.OnEta(buf);
    }
}
