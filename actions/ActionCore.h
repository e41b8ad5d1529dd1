#pragma once
#include "DupFinder.h"
#include "LockRule.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TResultPruner;

enum class TActionKind { Delete, Trash, Move };

// What became of one marked file.
enum class TActionStatus {
    Done, // removed (or, in a dry run, would be)
    Locked, // below a locked folder, by its path or by where it really is
    Changed, // not the file the scan found any more (gone, replaced, edited in place)
    ContentDiffers, // a group never confirmed byte by byte, and its bytes differ from the kept copy
    NoCopyLeft, // no other file of the group is still, unchanged, a different physical file
    Failed, // the system refused: see Error
};

struct TActionOutcome {
    TActionStatus Status = TActionStatus::Failed;
    int Error = 0; // errno, for Failed (and the cause of some Changed)
    std::string NewPath; // trash entry or moved file, when Done
    std::string Detail; // the system's words for a failure
    bool Done() const { return Status == TActionStatus::Done; }
    // One line for the user: "locked", "changed since the scan", ... or the failure's words.
    std::string Reason() const;
};

// Carries out one delete, trash or move over a result, file by file, and proves before each
// removal that it loses nothing:
//  - the file is below no locked folder, by its path or by where it really is;
//  - it is still the regular file the scan found (size, inode, modification and change time);
//  - another file of its group that stays is, at this moment, unchanged too and a different
//    physical file;
//  - when the group was never confirmed byte by byte, the two hold the same bytes.
// The file's folder is reached without following links and held by descriptor from the check to
// the act. The batch holds the user's action lock from construction to destruction, so two
// instances never each remove one side of the same pair.
//
// Files acted on leave the result (a group that falls below two files is dissolved); in a dry
// run nothing is touched and the result stays, but later files are judged as if the earlier
// ones had gone. One thread; blocks on the file system.
class TActionBatch {
public:
    TActionBatch(
        TDupFinder& result, TLockRule locks, TActionKind kind, std::string destFolder = {}, bool dryRun = false);
    ~TActionBatch();
    TActionBatch(const TActionBatch&) = delete;
    TActionBatch& operator=(const TActionBatch&) = delete;

    // 0, or the errno of taking the action lock; then every Act fails with it.
    int LockError() const { return FLockError; }
    TActionOutcome Act(TFileRecord* rec);
    // The records that left the result with the last Act: the file, then the last file of a
    // group it dissolved. They stay allocated until Commit().
    const std::vector<TFileRecord*>& Released() const { return FReleased; }
    // Frees the released records and drops dissolved groups; also done by the destructor.
    void Commit();

private:
    struct Member {
        size_t Group = 0;
        size_t Index = 0;
    };
    struct Checked;
    class FolderCache;
    bool Check(const TFileRecord& rec, Checked& out, TActionOutcome& failure);
    bool FindKeptCopy(const TFileRecord& rec, const Checked& file, Checked& kept, TActionOutcome& failure);
    void Forget(const TFileRecord* rec);

    TDupFinder& FResult;
    TLockRule FLocks;
    TActionKind FKind;
    std::string FDestFolder;
    bool FDryRun;
    int FLockError = 0;
    int FLockFd = -1;
    std::unique_ptr<TResultPruner> FPruner;
    std::unique_ptr<FolderCache> FFolders;
    std::vector<std::vector<TFileRecord*>> FMembers; // per group, the files still in it
    std::vector<bool> FConfirmed;
    std::vector<TFileRecord*> FKeptHint; // per group, the copy that proved the last removal
    std::unordered_map<const TFileRecord*, Member> FWhere;
    std::vector<TFileRecord*> FReleased;
};

// Marks the copies of every group, keeping one: files below locked folders are always kept
// (and never marked); a group without one keeps the file chosen by `keep`. Returns the number
// of files marked.
enum class TKeepRule { First, Newest, Oldest };
size_t MarkCopies(TDupFinder& result, const TLockRule& locks, TKeepRule keep);
