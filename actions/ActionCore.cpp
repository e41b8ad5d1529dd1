/*
 * Carries out a batch of removals over a duplicate result and marks which copies to remove. The
 * constructor copies each group's files into per-group member lists with a reverse index. Act
 * checks one file and a surviving copy, then hands the file to the file-system side. Forget then
 * updates the lists, so later files in the batch, in a dry run too, see the earlier removals.
 * Outside a dry run, a pruner takes removed records out of the result and frees them on Commit.
 */
#include "ActionCore.h"

#include "BatchFiles.h"
#include "Errors.h"
#include "SessionFile.h"

TActionBatch::TActionBatch(TDupFinder& result, TLockRule locks, TActionKind kind, std::string destFolder, bool dryRun)
    : FResult(result), FLocks(std::move(locks)), FKind(kind), FDestFolder(std::move(destFolder)), FDryRun(dryRun)
{
    FFiles = std::make_unique<TBatchFiles>();
    FMembers.reserve(result.Groups().size());
    FConfirmed.reserve(result.Groups().size());
    for (const auto& g : result.Groups()) {
        // The group's index in FMembers, FConfirmed and FKeptHint, which stay parallel: one entry
        // per result group.
        const size_t group = FMembers.size();
        FMembers.emplace_back(g->Files.begin(), g->Files.end());
        FConfirmed.push_back(g->ByteConfirmed);
        FKeptHint.push_back(nullptr);
        for (size_t i = 0; i < g->Files.size(); ++i)
            FWhere[g->Files[i]] = Member {group, i};
    }
    // There is no pruner in a dry run, so Commit and the destructor leave the result as it was.
    if (!FDryRun)
        FPruner = std::make_unique<TResultPruner>(result);
}

TActionBatch::~TActionBatch() { Commit(); }

int TActionBatch::LockError() const { return FFiles->LockError(); }

void TActionBatch::Commit()
{
    if (FPruner)
        FPruner->Commit();
}

bool TActionBatch::FindKeptCopy(
    const TFileRecord& rec, const TCheckedFile& file, TCheckedFile& kept, TActionOutcome& failure)
{
    const auto it = FWhere.find(&rec);
    if (it == FWhere.end()) {
        failure = MakeOutcome(TActionStatus::NoCopyLeft);
        return false;
    }
    const size_t group = it->second.Group;
    TActionOutcome ignored;
    // On success `kept` holds the checked copy. A candidate's own failure lands in `ignored`,
    // since only NoCopyLeft is reported when none proves. Check runs with toAct false, as this
    // copy stays.
    auto proves = [&](TFileRecord* m) {
        // The same physical file under another name is no copy.
        return m != &rec && FFiles->Check(*m, kept, ignored, false) && !FFiles->SameFile(kept, file);
    };
    // The copy that served last time usually serves again: a huge group costs no more per file.
    if (TFileRecord* hint = FKeptHint[group]; hint && FWhere.count(hint) && proves(hint))
        return true;
    // Files that stay unmarked are the natural copies to keep; marked ones may go later.
    for (const bool marked : {false, true})
        for (TFileRecord* m : FMembers[group])
            if (m->Marked == marked && m != FKeptHint[group] && proves(m)) {
                // The hint is looked up in FWhere before reuse, because a hinted copy may itself
                // have been acted on and forgotten since.
                FKeptHint[group] = m;
                return true;
            }
    failure = MakeOutcome(TActionStatus::NoCopyLeft);
    return false;
}

void TActionBatch::Forget(const TFileRecord* rec)
{
    const auto it = FWhere.find(rec);
    if (it == FWhere.end())
        return;
    const Member where = it->second;
    std::vector<TFileRecord*>& files = FMembers[where.Group];
    // Swap and pop: the last member takes the freed slot and its index is updated, so members
    // change order. Example: [A,B,C], forgetting A at 0, leaves [C,B] with C at 0.
    files[where.Index] = files.back();
    FWhere[files[where.Index]].Index = where.Index;
    files.pop_back();
    FWhere.erase(rec);
    // A file left alone is no copy of anything: it stays, and leaves the result with its group.
    if (files.size() == 1) {
        // The sole remaining file leaves FWhere, so a later Act on it returns NoCopyLeft.
        FWhere.erase(files.front());
        files.clear();
    }
}

TActionOutcome TActionBatch::Act(TFileRecord* rec)
{
    // Cleared first, so Released() reflects only this call, even on an early return.
    FReleased.clear();
    FFiles->Trim();
    if (const int err = FFiles->LockError())
        return MakeOutcome(TActionStatus::Failed, err, "Cannot take the action lock: " + ErrnoText(err));
    if (FLocks.LockedByText(rec->Path()))
        return MakeOutcome(TActionStatus::Locked);
    const auto where = FWhere.find(rec);
    if (where == FWhere.end())
        return MakeOutcome(TActionStatus::NoCopyLeft);

    TCheckedFile file;
    TActionOutcome failure;
    if (!FFiles->Check(*rec, file, failure, !FDryRun))
        return failure;
    // The location rule needs the folder as actually opened, so it comes after Check, unlike the
    // text rule above.
    if (FLocks.LockedByLocation(FFiles->RealPathNow(file)))
        return MakeOutcome(TActionStatus::Locked);
    TCheckedFile kept;
    if (!FindKeptCopy(*rec, file, kept, failure))
        return failure;
    // Only a hash said these are copies: read both before one goes.
    if (!FConfirmed[where->second.Group])
        if (TActionOutcome compared = FFiles->CompareBytes(file, kept); !compared.Done())
            return compared;

    TActionOutcome done = MakeOutcome(TActionStatus::Done);
    if (!FDryRun) {
        done = FFiles->Act(FKind, file, FDestFolder);
        if (!done.Done())
            return done;
        // The record goes to the pruner only after the act succeeded. A failed act leaves it in
        // the lists, so it can still serve as a copy.
        FReleased = FPruner->Remove(rec).Released;
    }
    // In a dry run this alone makes later files of the group be judged as if this one had gone.
    Forget(rec);
    return done;
}

size_t MarkCopies(TDupFinder& result, const TLockRule& locks, TKeepRule keep)
{
    size_t marked = 0;
    std::vector<bool> locked;
    for (const auto& g : result.Groups()) {
        auto& files = g->Files;
        locked.assign(files.size(), false);
        bool anyLocked = false;
        for (size_t i = 0; i < files.size(); ++i)
            anyLocked |= locked[i] = locks.IsLocked(files[i]->Path());
        // With a locked file present no index equals files.size(), so every unlocked file is
        // marked. Example: three files with the middle one locked marks the first and the last.
        size_t keeper = files.size(); // none: the locked files stay
        if (!anyLocked && !files.empty()) {
            keeper = 0;
            for (size_t i = 1; i < files.size(); ++i) {
                // Ties keep the earlier index. Under First keeper never moves from 0.
                const int64_t t = files[i]->ModTimeNs, best = files[keeper]->ModTimeNs;
                if ((keep == TKeepRule::Newest && t > best) || (keep == TKeepRule::Oldest && t < best))
                    keeper = i;
            }
        }
        for (size_t i = 0; i < files.size(); ++i) {
            files[i]->Marked = !locked[i] && i != keeper;
            marked += files[i]->Marked;
        }
    }
    return marked;
}
