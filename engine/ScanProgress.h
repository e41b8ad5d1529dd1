#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct TFinderEvents;

// The progress accounting of one grouping pass: the overall and current-file percents, the
// current file's name, the read speeds with the files-left and ETA texts, and the one notice
// about files too small to show progress. Reports through the finder's events; time comes from
// the program's clock (GetTickCount), so a test drives it with a ManualClock.
//
// The per-read steps (ReportCurrentFile, AccountBytes, CountRead, ReportFileProgress) run for
// every block read: they allocate nothing unless a throttle gate is open.
class TScanProgress {
public:
    // Reads `events` at each report, so handlers assigned later are seen.
    explicit TScanProgress(const TFinderEvents& events);
    TScanProgress(const TScanProgress&) = delete;
    TScanProgress& operator=(const TScanProgress&) = delete;

    // A pass over runs worth `totalBytes` of reads and holding `totalFiles` files begins:
    // counters and speeds start again and the overall percent reads 0.
    void Start(int64_t totalBytes, int32_t totalFiles);
    // A size run begins; its reads count towards the overall percent up to `budget` bytes.
    void BeginRun(int64_t budget);
    // The run of `files` files is over: its whole budget counts as done and the percent and
    // speeds are refreshed.
    void EndRun(int32_t files);

    // The current file's text, at most every 80 ms (a gate shared with ReportFileProgress).
    void ReportCurrentFile(const std::string& text);
    // The same with the text built only when the gate is open: nothing is allocated per file.
    // `path` may be a full path or a bare file name.
    void ReportCurrentFile(const char* prefix, std::string_view path);
    // Bytes of the current run read; the overall percent follows at most every 250 ms.
    void AccountBytes(int64_t n);
    // Bytes of the run that need no reading (a file ruled out early, a hole): they advance the
    // run as if read, without counting as read.
    void AccountSkipped(int64_t n);
    // A file read in one go (a quick hash, a small file): its current-file text (or percent),
    // its bytes read, and, when `advancesRun`, the run's progress; the clock is read once.
    void FileReadAtOnce(const char* prefix, std::string_view path, int64_t bytes, int64_t fileSize, bool advancesRun);
    // Bytes read that do not advance the run (a comparison's first file going into memory).
    void CountRead(int64_t n) { FTotalBytesRead += n; }
    // The current file's percent, behind the 80 ms gate.
    void ReportFileProgress(int64_t done, int64_t fileSize);
    // Refreshes the speeds, the files-left and the ETA texts; at most once per second.
    void UpdateEta(double fraction);

    int64_t TotalBytes() const { return FTotalBytes; }
    int64_t ProcessedBytes() const { return FProcessedBytes; }
    // The current run's bytes so far, never above its budget.
    int64_t RunBytesDone() const { return FGroupBytesDone; }
    // Every byte read since Start (or since the finder was made, for a finder that only compares).
    int64_t TotalBytesRead() const { return FTotalBytesRead; }

private:
    const TFinderEvents& FEvents;
    uint32_t FStartTick = 0;
    uint32_t FLastTick = 0;
    uint32_t FLastUiTick = 0;
    int64_t FTotalBytes = 0;
    int64_t FProcessedBytes = 0;
    int32_t FTotalFiles = 0;
    int32_t FProcessedFiles = 0;
    int64_t FGroupBytesDone = 0;
    int64_t FGroupBudget = 0;
    int64_t FTotalBytesRead = 0;
    int64_t FLastBytesRead = 0;
    double FBytesPerSec = 0.0;
    int32_t FLastFilesDone = 0;
    double FFilesPerSec = 0.0;
    bool FNoticeShown = false;

    void ReportEndOfRun();
    void AdvanceRun(int64_t n, uint32_t now);
};
