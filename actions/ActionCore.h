#pragma once
#include "ActionOutcome.h"
#include "DupFinder.h"
#include "LockRule.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TBatchFiles;
class TCheckedFile;
class TResultPruner;

// Carries out one delete, trash or move over a result, file by file, and proves before each
// removal that it loses nothing:
//  - the file is below no locked folder, by its path or by where it really is;
//  - it is still the regular file the scan found (size, inode, modification and change time);
//  - another file of its group that stays is, at this moment, unchanged too and a different
//    physical file;
//  - when the group was never confirmed byte by byte, the two hold the same bytes.
// The file is reached without following links and held from the check to the act (see
// BatchFiles.h). The batch holds the user's action lock from construction to destruction, so two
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
    int LockError() const;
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
    bool FindKeptCopy(const TFileRecord& rec, const TCheckedFile& file, TCheckedFile& kept, TActionOutcome& failure);
    void Forget(const TFileRecord* rec);

    TDupFinder& FResult;
    TLockRule FLocks;
    TActionKind FKind;
    std::string FDestFolder;
    bool FDryRun;
    std::unique_ptr<TBatchFiles> FFiles;
    std::unique_ptr<TResultPruner> FPruner;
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
