#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CompareCache.h"
#include "PathText.h"

struct DirEntry;

// One mapped file. Paths are the native byte strings, exactly as the file system gave them.
struct TFileRecord {
    std::string Path;
    int64_t Size = 0;
    // 0 = not computed. While its size run is processed 0xFFFFFFFF marks a grouped record, and
    // 1 afterwards.
    uint32_t QuickHash = 0;
    uint32_t FullHash = 0;
    // st_dev and the two halves of st_ino; all 0 when unknown.
    uint32_t VolumeSerial = 0;
    uint32_t FileIndexHigh = 0;
    uint32_t FileIndexLow = 0;
    bool Marked = false;
    // Modification and status-change times from the walk, in nanoseconds since the epoch; both
    // 0 when unknown (a session saved by an older version). An action uses them to prove that
    // the file was not changed in place since the scan.
    int64_t ModTimeNs = 0;
    int64_t ChangeTimeNs = 0;
};

// Files with identical content, ordered by the position of their source directory. The group
// refers to records owned by the finder.
struct TDuplicateGroup {
    std::vector<TFileRecord*> Files;
    // Every file was compared byte by byte with the first; false after a trust-hash scan or for
    // a restored group that does not say so. An action then compares before it removes.
    bool ByteConfirmed = false;
};

// A file that could not be opened: the code (see IoErrors.h: 2 gone, 3 its folder gone, 5 no
// permission, ...), its path and, when the scan was reading it for a record, that record.
struct TIoError {
    uint32_t Code = 0;
    std::string Path;
    const TFileRecord* Record = nullptr;
};

constexpr uint32_t kGroupedMark = 0xFFFFFFFFu;
constexpr uint32_t kGroupDoneMark = 1;
constexpr size_t kReadBufferSize = 4194304;
constexpr size_t kQuickHashBytes = 65536;
constexpr int64_t kCompareCacheLimit = 134217728;
// Groups up to this size are put in root order by the exact exchange procedure.
constexpr size_t kExactRootOrderLimit = 2000;

// The duplicate engine and, after a scan, the holder of its result.
//
// Threading: everything runs on one thread at a time (the scan thread during a scan, the main
// thread afterwards); only Cancel() may be called from another thread. Events are called on
// the thread that runs the finder and only when assigned.
// Errors: an unreadable file is never an error (it is reported through OnIoError); out of
// memory and the program's own errors propagate to the caller.
// What a scan is asked to do.
struct TScanOptions {
    std::vector<std::string> Roots;
    int Algorithm = 0; // kAlgoCrc32 or kAlgoMurmur3
    bool TrustHashOnly = false;
    // Runs at least this long are searched through an index of quick hashes; shorter ones pair
    // every anchor with every candidate. Both give the same results and messages.
    size_t IndexRunsFrom = 65;
};

class TDupFinder {
public:
    explicit TDupFinder(TScanOptions options);
    // A finder without roots: the holder of a restored result, or a comparer of two files.
    explicit TDupFinder(int algorithm = 0);
    ~TDupFinder();
    TDupFinder(const TDupFinder&) = delete;
    TDupFinder& operator=(const TDupFinder&) = delete;

    int Algorithm() const { return FOptions.Algorithm; }
    bool TrustHashOnly() const { return FOptions.TrustHashOnly; }

    void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }

    // Walks each root depth first and maps every regular file below it. Symbolic links are
    // neither followed nor mapped (a root that is a link to a folder is followed); folders are
    // reached through their parent's descriptor, so paths of any length and any depth are
    // walked. A folder that cannot be listed adds nothing and is reported through OnFolderError.
    void MapFiles();
    // The same for other roots than the options' (they become the options' roots).
    void MapFiles(const std::vector<std::string>& roots);
    // Groups the mapped files by content: size runs, quick hash, full hash and, unless
    // FTrustHashOnly, a byte comparison. Announces each group through OnGroupFound.
    void FindDuplicates();

    // Hashes the first 64 KiB (quick) or the whole file. False when the file could not be
    // opened or the scan was cancelled; `hash` is left alone when the open fails.
    bool HashFile(const std::string& path, bool quick, uint32_t& hash);
    // True when both files hold exactly the same bytes. The first file is cached in memory
    // (up to 128 MiB) so that a run of candidates reads it once.
    bool CompareFiles(const std::string& path1, const std::string& path2);
    void ClearCompareCache();
    // Refreshes the speeds, the files-left and the ETA texts; at most once per second.
    void UpdateEta(double fraction);

    // Paths need no prefix on this platform: the long form is the path itself.
    static const std::string& ToLongPath(const std::string& path) { return path; }
    static bool GetFileIdentity(const std::string& path, uint32_t& volume, uint32_t& high, uint32_t& low);
    int GetRootIndex(const std::string& path) const;
    static int CompareSizeDesc(const TFileRecord& a, const TFileRecord& b);
    // Puts the files of the first-listed root first (by the exchange procedure the results
    // have always used; groups above kExactRootOrderLimit keep found order within a root).
    void OrderGroupByRoot(TDuplicateGroup& group) const;
    // Long (260+ bytes) or non-ASCII paths, as one reason text.
    static bool DescribePathProblems(const std::string& path, std::string& reason);

    // Result, owned by the finder.
    std::vector<std::unique_ptr<TDuplicateGroup>> FGroups;
    std::vector<std::string> FRootKeys;

    std::function<void(int)> OnOverallProgress;
    std::function<void(int)> OnFileProgress;
    std::function<void(const std::string&)> OnStatus;
    std::function<void(const std::string&)> OnCurrentFile;
    std::function<void(TDuplicateGroup*, int)> OnGroupFound;
    std::function<void(const std::string&)> OnEta;
    std::function<void(const std::string&)> OnFilesLeft;
    std::function<void(const std::string&)> OnNotice;
    // A file that could not be opened; the scan goes on (or stops, for the codes that mean the
    // whole source is gone).
    std::function<void(const TIoError&)> OnIoError;
    // A folder (a root included) that could not be listed: its path and the errno. The walk
    // goes on without it.
    std::function<void(const std::string&, int)> OnFolderError;

    std::atomic<bool> FCancelled{false};

    uint32_t FStartTick = 0;
    uint32_t FLastTick = 0;
    int64_t FTotalBytes = 0;
    int64_t FProcessedBytes = 0;
    int32_t FTotalFiles = 0;
    int32_t FProcessedFiles = 0;
    int64_t FGroupBytesDone = 0;
    int64_t FGroupBudget = 0;
    int64_t FLastBytesRead = 0;
    double FBytesPerSec = 0.0;
    int32_t FLastFilesDone = 0;
    double FFilesPerSec = 0.0;
    bool FNoticeShown = false;
    int64_t FTotalBytesRead = 0;


    std::unique_ptr<unsigned char[]> FBuffer1;
    std::unique_ptr<unsigned char[]> FBuffer2;
    uint32_t FLastUiTick = 0;
    std::vector<std::string> FDiagnostics;
    std::vector<std::unique_ptr<TFileRecord>> FFiles;

    // Cuts every event, so a kept finder reports to nobody.
    void ClearEvents();

    // Progress steps shared by the reads.
    void ReportCurrentFile(const std::string& text);
    // The same with the text built only when the gate is open: nothing is allocated per file.
    void ReportCurrentFile(const char* prefix, const std::string& path);
    void AccountBytes(int64_t n);
    void ReportFileProgress(int64_t done, int64_t fileSize);
    void ReportEndOfRun();

    const TCompareCache& CompareCache() const { return FCache; }

private:
    TScanOptions FOptions;
    TCompareCache FCache;
    void WalkRoot(const std::string& root);
    void AddRecord(const std::string& path, const DirEntry& e);
    void ReportOpenError(uint32_t code, const std::string& path);
    // The records whose files the current comparison reads, so that an error names its record.
    const TFileRecord* FReading[2] = {nullptr, nullptr};
    void ResetProgress();
    bool CompareStreams(class InputFile& file1, const std::string& path2);
    void ProcessRun(const std::vector<TFileRecord*>& run);
    // Marks as done every record of the run that is another path to a physical file already in
    // the run: extra paths to one file (hard links, a folder listed twice, nested roots) join
    // no group and start none.
    void DropAliases(const std::vector<TFileRecord*>& run, std::vector<char>& done) const;
};

// Byte count as "1.50 KB", "0.00 GB" and so on, with the user's decimal separator.
std::string FormatSize(int64_t n);
// The decimal separator FormatSize uses; tests may override it ('\0' restores the locale's).
char DecimalSeparator();
void SetDecimalSeparatorForTesting(char sep);

// Rounds to the nearest integer, an exact half to the even neighbour.
int64_t RoundHalfEven(double v);
