#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CompareCache.h"
#include "PathText.h"
#include "DisplayText.h"
#include "FileRecord.h"
#include "FinderEvents.h"
#include "ScanProgress.h"
#include "ReadAhead.h"

struct EntryStat;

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

constexpr uint32_t kGroupDoneMark = 1;
constexpr size_t kReadBufferSize = 4194304;
constexpr size_t kQuickHashBytes = 65536;
constexpr int64_t kCompareCacheLimit = 134217728;
// Groups up to this size are put in root order by the exact exchange procedure.
constexpr size_t kExactRootOrderLimit = 2000;

// What a scan is asked to do.
struct TScanOptions {
    std::vector<std::string> Roots;
    int Algorithm = 0; // kAlgoCrc32 or kAlgoMurmur3
    bool TrustHashOnly = false;
    // Open the next files ahead and ask the kernel to read them while the current one is
    // hashed. Helps a cold cache on flash and network disks; a rotating disk may prefer it off.
    bool ReadAhead = true;
};

// The duplicate engine and, after a scan, the holder of its result.
//
// Threading: everything runs on one thread at a time (the scan thread during a scan, the main
// thread afterwards); only Cancel() may be called from another thread. Events are called on
// the thread that runs the finder and only when assigned.
// Errors: an unreadable file is never an error (it is reported through OnIoError); out of
// memory and the program's own errors propagate to the caller.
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
    // Lets a finder that a vanished source cancelled compare again (a byte verification takes
    // each pair afresh). Same thread as the comparisons.
    void ResetCancel() { FCancelled.store(false, std::memory_order_relaxed); }

    // The handlers; assign them before a scan (or between comparisons, on the finder's thread).
    TFinderEvents& Events() { return FEvents; }
    // Cuts every event, so a kept finder reports to nobody.
    void ClearEvents();

    // Walks each root depth first and maps every regular file below it. Symbolic links are
    // neither followed nor mapped (a root that is a link to a folder is followed); folders are
    // reached through their parent's descriptor, so paths of any length and any depth are
    // walked. A folder that cannot be listed adds nothing and is reported through OnFolderError.
    void MapFiles();
    // The same for other roots than the options' (they become the options' roots).
    void MapFiles(const std::vector<std::string>& roots);
    // Groups the mapped files by content: size runs, quick hash, full hash and, unless
    // TrustHashOnly, a byte comparison. Announces each group through OnGroupFound.
    void FindDuplicates();

    // Hashes the first 64 KiB (quick) or the whole file. False when the file could not be
    // opened or the scan was cancelled; `hash` is left alone when the open fails.
    bool HashFile(const std::string& path, bool quick, uint32_t& hash);
    // True when both files hold exactly the same bytes. The first file is cached in memory
    // (up to 128 MiB) so that a run of candidates reads it once.
    bool CompareFiles(const std::string& path1, const std::string& path2);
    void ClearCompareCache();

    // The result, owned by the finder: every mapped (or restored) record and the groups, which
    // point into the records. Records and groups may be changed in place (marks, the pruner's
    // removals); which ones the result holds changes only through the operations below.
    const std::vector<std::unique_ptr<TDuplicateGroup>>& Groups() const { return FGroups; }
    const std::vector<std::unique_ptr<TFileRecord>>& Files() const { return FFiles; }
    // Mapped paths that may not show or open everywhere (see DescribePathProblems): path TAB reason.
    const std::vector<std::string>& Diagnostics() const { return FDiagnostics; }
    // The record joins the result, in no group yet.
    TFileRecord& AdoptRecord(std::unique_ptr<TFileRecord> record);
    // The group joins the result after the others; its files must be records of this result.
    TDuplicateGroup& AdoptGroup(std::unique_ptr<TDuplicateGroup> group);
    // Frees the `released` records and takes them out of the result, drops the groups flagged
    // in `dissolved` (one flag per group) and the null entries of the others. What stays keeps
    // its order.
    void PruneResult(const std::vector<bool>& dissolved, std::vector<TFileRecord*> released);

    const TScanProgress& Progress() const { return FProgress; }
    const TCompareCache& CompareCache() const { return FCache; }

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

private:
    TScanOptions FOptions;
    // Declared before the progress, which reads them.
    TFinderEvents FEvents;
    TScanProgress FProgress;
    std::atomic<bool> FCancelled {false};
    TCompareCache FCache;
    std::unique_ptr<unsigned char[]> FBuffer1;
    std::unique_ptr<unsigned char[]> FBuffer2;

    std::vector<std::unique_ptr<TFileRecord>> FFiles;
    std::vector<std::unique_ptr<TDuplicateGroup>> FGroups;
    // The roots' paths in upper case, in the options' order: a path's root is the first prefix.
    std::vector<std::string> FRootKeys;
    std::vector<std::string> FDiagnostics;
    TFolderHandles FFolders;
    TReadAhead FReadAhead;
    // Room for the files of a comparison in lockstep; made on first use.
    std::unique_ptr<unsigned char[]> FLockstepBuffer;
    // Small files' bytes kept from their quick read for the byte comparison; one pass long.
    std::unique_ptr<unsigned char[]> FKeptBuffer;
    int64_t FKeptCapacity = 0;

    void SetRootKeys();
    void WalkRoot(const std::string& root);
    void AddRecord(const TFolderRef& folder, std::string_view name, const std::string& path, const EntryStat& e);
    // `record` is the one whose file failed to open, when the scan was reading for one.
    void ReportOpenError(uint32_t code, const std::string& path, const TFileRecord* record = nullptr);
    // `whole`: the file is read to its end (worth the kernel's sequential read-ahead).
    bool OpenForRead(const TFileRecord& record, InputFile& file, bool whole);
    // `name` is what the current-file text shows (a path or a bare name).
    bool HashOpenFile(InputFile& file, std::string_view name, bool quick, uint32_t& hash);
    bool CompareRecords(
        const std::string& path1, const std::string& path2, const TFileRecord* rec1, const TFileRecord* rec2);
    bool CompareStreams(InputFile& file1, const std::string& path2, const TFileRecord* rec2);

    // One size run, in phases: quick hashes, a look at the last block, then full hashes or the
    // byte comparison in lockstep (see RunGrouping.cpp).
    struct TRun;
    void ProcessRun(const std::vector<TFileRecord*>& run, size_t next);
    void ReadQuickHashes(TRun& run);
    void ReadTails(TRun& run);
    // Rules out the live records whose key no other live record shares.
    void KeepShared(TRun& run, bool countSkipped);
    void GroupAnchors(TRun& run);
    bool SameContent(TRun& run, size_t i, size_t j);
    bool FullHashOf(TRun& run, size_t k);
    void ConfirmInLockstep(TRun& run, size_t anchor, const std::vector<size_t>& members, std::vector<size_t>& same);
    void PlanQuickReads(const TRun& run, std::vector<TReadAhead::Item>& items) const;
    void PlanFollowingRuns(size_t from, std::vector<TReadAhead::Item>& items) const;
    // Marks as done every record of the run that is another path to a physical file already in
    // the run: extra paths to one file (hard links, a folder listed twice, nested roots) join
    // no group and start none.
    void DropAliases(const std::vector<TFileRecord*>& run, std::vector<char>& done) const;
};
