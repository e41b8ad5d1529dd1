#pragma once
#include "DupFinder.h"
#include "FileActions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The session file keeps the last result between runs: "TSDUPSESSION2" TAB algorithm, the
// group count, then per group its file count and one line per file (path, size, quick hash,
// full hash, volume, inode high, inode low, mark, then modification and change time in
// nanoseconds and whether the group was confirmed byte by byte), fields split by TAB, lines
// ended by CR LF.
// Paths are the native bytes. A path holding TAB, CR or LF cannot be written without breaking
// the layout, so such a file is left out; a group that keeps fewer than two files goes with it.

// Receives the timing-log lines of a save or load (the window passes its PerfLog).
using TSessionLog = std::function<void(const std::string&)>;
// The window's IsPathLocked: files in locked folders come back unmarked.
using TPathTest = std::function<bool(const std::string&)>;

struct TSessionSaveResult {
    // False when there was nothing to save and any previous file was deleted instead.
    bool Written = false;
    size_t Lines = 0;
    size_t Groups = 0;
    // Files whose path holds TAB, CR or LF, and the groups that fell below two files for it.
    size_t FilesLeftOut = 0;
    size_t GroupsLeftOut = 0;
};

// The complete file text for `finder`'s groups (empty when no group can be saved).
std::string BuildSessionText(const TDupFinder& finder, TSessionSaveResult& stats);

// Writes the groups of `finder` to `path`, replacing the previous file whole through a
// temporary file in the same folder and a rename. With no finder, or no group to save, deletes
// the file instead. Main thread. Throws TwinsiftError when the file cannot be written or deleted.
TSessionSaveResult SaveSessionFile(const std::string& path, const TDupFinder* finder, const TSessionLog& log = {});

struct TSessionLoadResult {
    bool FileFound = false;
    size_t Lines = 0;
    // Hash values are kept only from a file that names CRC-32, the algorithm of the restored
    // finder; otherwise every QuickHash and FullHash is 0.
    bool HashesValid = false;
    // Null when the file is missing, empty or its group count is not above 0. May hold no group.
    std::unique_ptr<TDupFinder> Finder;
    // Lines of the file that named a file but were not restored: the same path or physical
    // file a second time, an empty path or one with a NUL byte, or the members of a group that
    // kept fewer than two files.
    size_t FilesDropped = 0;
};

// Reads `path` into a new finder (algorithm CRC-32). Malformed content never fails: counts and
// numbers that do not read as numbers are 0, short lines are skipped, an early end stops the
// reading. Files for which `isPathLocked` answers true come back unmarked. Main thread. Throws
// TwinsiftError when an existing file cannot be read.
TSessionLoadResult LoadSessionFile(const std::string& path, const TPathTest& isPathLocked, const TSessionLog& log = {});

// The log-panel line announcing a restored session.
std::string SessionLoadedText(size_t groups, bool hashesValid);

// Number-or-default: optional leading blanks, an optional sign and decimal digits, nothing else;
// anything else (or a value beyond 64 bits) reads as 0.
int64_t SessionNumber(std::string_view text);

// What a file action checks before it touches the file of `rec`.
inline FileExpectation RecordExpectation(const TFileRecord& rec)
{
    return FileExpectation {rec.Size, rec.FileIndexHigh, rec.FileIndexLow};
}

// Takes files out of a finder's result during one file action, so that a group is never left
// with a single file: when a group falls below two files it is dissolved and its last file
// leaves the result as well (the file stays on disk). Removed records stay allocated until
// Commit(), so the caller can still use them as keys to find their rows. Each removal costs
// about constant time; Commit() is one pass over the finder's lists.
// Between the first Remove() and Commit() the groups may hold null entries: do not read them.
class TResultPruner {
public:
    explicit TResultPruner(TDupFinder& finder);
    ~TResultPruner() { Commit(); }
    TResultPruner(const TResultPruner&) = delete;
    TResultPruner& operator=(const TResultPruner&) = delete;

    struct TRemoval {
        // The records whose rows must go: the removed file first, then the survivor of a
        // dissolved group. Empty when the record was not (or no longer) in a group.
        std::vector<TFileRecord*> Released;
        bool GroupDissolved = false;
    };
    TRemoval Remove(TFileRecord* rec);

    // Frees the released records, takes them out of the finder's records and drops the
    // dissolved groups, keeping the order of what stays. Runs once; the destructor calls it.
    void Commit();

private:
    struct Slot {
        size_t Group = 0;
        size_t Index = 0;
        bool Gone = false;
    };
    TDupFinder& FFinder;
    std::vector<size_t> FLive;
    std::vector<bool> FDissolved;
    std::vector<TFileRecord*> FReleased;
    std::unordered_map<TFileRecord*, Slot> FSlots;
    bool FCommitted = false;
};
