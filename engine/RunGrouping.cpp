#include "DupFinder.h"

#include "FileIo.h"
#include "Hash.h"
#include "HashStream.h"
#include "SizeRun.h"

#include <algorithm>
#include <cstring>

namespace {
// The last block of a file bigger than the quick-hash range is read before the whole file:
// near-misses (a changed last byte, an appended record) part there cheaply.
constexpr int64_t kTailBytes = 4096;
// Small files of a run keep their bytes from the quick read up to this much, so that the byte
// comparison needs no second read.
constexpr int64_t kKeptContentLimit = 16 << 20;
// How far the read-ahead plan looks into the runs after the current one.
constexpr size_t kPlanAhead = TReadAhead::kFiles * 2;
// A full read asks the kernel for at most this much ahead; the sequential read-ahead does the
// rest of a big file.
constexpr int64_t kFullReadAhead = 16 << 20;

int64_t QuickLength(int64_t size) { return std::min<int64_t>(size, kQuickHashBytes); }
} // namespace

void TDupFinder::PlanFollowingRuns(size_t from, std::vector<TReadAhead::Item>& items) const
{
    size_t added = 0;
    for (size_t i = from; i < FFiles.size() && added < kPlanAhead;) {
        size_t j = i + 1;
        while (j < FFiles.size() && FFiles[j]->Size == FFiles[i]->Size)
            ++j;
        if (j - i >= 2)
            for (size_t k = i; k < j && added < kPlanAhead; ++k, ++added)
                items.push_back({FFiles[k].get(), 0, QuickLength(FFiles[k]->Size)});
        i = j;
    }
}

void TDupFinder::PlanQuickReads(const TRun& run, std::vector<TReadAhead::Item>& items) const
{
    for (size_t k = 0; k < run.Count(); ++k)
        if (!run.Done[k] && run.At(k).QuickHash == 0)
            items.push_back({run.Files[k], 0, QuickLength(run.Size)});
}

void TDupFinder::ProcessRun(const std::vector<TFileRecord*>& files, size_t next)
{
    TRun run(files, next);
    DropAliases(files, run.Done);
    for (size_t k = 0; k < run.Count(); ++k)
        if (run.Done[k])
            FProgress.AccountSkipped(run.Size);

    if (FReadAhead.Enabled()) {
        std::vector<TReadAhead::Item> plan;
        PlanQuickReads(run, plan);
        if (run.Small)
            PlanFollowingRuns(next, plan);
        FReadAhead.Plan(std::move(plan));
    }
    ReadQuickHashes(run);
    if (!run.Small && !Cancelled())
        ReadTails(run);
    if (!Cancelled())
        GroupAnchors(run);
    for (size_t k = 0; k < run.Count(); ++k)
        if (run.Done[k])
            run.At(k).QuickHash = kGroupDoneMark;
}

std::vector<std::pair<uint64_t, size_t>> TDupFinder::TRun::SortByKey(
    std::vector<std::pair<size_t, size_t>>& classes) const
{
    std::vector<std::pair<uint64_t, size_t>> byKey;
    for (size_t k = 0; k < Count(); ++k)
        if (Live[k])
            byKey.emplace_back((static_cast<uint64_t>(At(k).QuickHash) << 32) | Tail[k], k);
    std::sort(byKey.begin(), byKey.end());
    classes.clear();
    for (size_t a = 0; a < byKey.size();) {
        size_t b = a + 1;
        while (b < byKey.size() && byKey[b].first == byKey[a].first)
            ++b;
        classes.emplace_back(a, b);
        a = b;
    }
    return byKey;
}

void TDupFinder::KeepShared(TRun& run, bool countSkipped)
{
    std::vector<std::pair<size_t, size_t>> classes;
    const auto byKey = run.SortByKey(classes);
    for (const auto& [a, b] : classes)
        if (b - a == 1) {
            run.Live[byKey[a].second] = 0;
            if (countSkipped)
                FProgress.AccountSkipped(run.Size);
        }
}

void TDupFinder::ReadQuickHashes(TRun& run)
{
    const bool keep = run.Small && !FOptions.TrustHashOnly;
    if (keep) {
        run.KeptRoom = std::min<int64_t>(kKeptContentLimit, run.Size * static_cast<int64_t>(run.Count()));
        if (run.KeptRoom > FKeptCapacity) {
            // Grown, never shrunk, within a pass: fresh pages for every run cost more than the reads.
            FKeptCapacity = std::min(kKeptContentLimit, std::max(run.KeptRoom, 2 * FKeptCapacity));
            FKeptBuffer.reset();
            FKeptBuffer.reset(new unsigned char[static_cast<size_t>(FKeptCapacity)]);
        }
        run.Kept = FKeptBuffer.get();
    }
    for (size_t k = 0; k < run.Count() && !Cancelled(); ++k) {
        if (run.Done[k])
            continue;
        TFileRecord& r = run.At(k);
        if (r.QuickHash != 0) {
            // Known already: a small file's full hash is the same.
            run.Live[k] = 1;
            if (run.Small && r.FullHash == 0)
                r.FullHash = r.QuickHash;
            continue;
        }
        InputFile file;
        if (!OpenForRead(r, file, false)) {
            if (run.Small)
                FProgress.AccountSkipped(run.Size);
            continue;
        }
        const bool here = keep && run.KeptUsed + run.Size <= run.KeptRoom;
        unsigned char* buf = here ? run.Kept + run.KeptUsed : FBuffer1.get();
        const size_t got = file.Read(buf, static_cast<size_t>(QuickLength(std::max<int64_t>(run.Size, 1))));
        if (Cancelled())
            break;
        const auto n = static_cast<int32_t>(got);
        r.QuickHash = FOptions.Algorithm == kAlgoMurmur3 ? Murmur3Hash32(buf, n, 0) : Crc32Update(buf, n, 0);
        // A small file was read whole: its bytes count towards the run.
        FProgress.FileReadAtOnce("", r.FileName(), n, file.Size(), run.Small);
        run.Live[k] = 1;
        if (run.Small) {
            // Its full hash is this one.
            r.FullHash = r.QuickHash;
            run.FullKnown[k] = 1;
            // Kept only when it is all of the file as it was mapped.
            if (here && static_cast<int64_t>(got) == run.Size && file.Size() == run.Size) {
                run.KeptAt[k] = run.KeptUsed;
                run.KeptUsed += run.Size;
            }
        }
    }
    // A small file's bytes were counted when it was read.
    KeepShared(run, !run.Small);
}

void TDupFinder::ReadTails(TRun& run)
{
    const int64_t length = std::min<int64_t>(kTailBytes, run.Size - static_cast<int64_t>(kQuickHashBytes));
    const int64_t offset = run.Size - length;
    if (FReadAhead.Enabled()) {
        std::vector<TReadAhead::Item> plan;
        for (size_t k = 0; k < run.Count(); ++k)
            if (run.Live[k])
                plan.push_back({run.Files[k], offset, length});
        FReadAhead.Plan(std::move(plan));
    }
    for (size_t k = 0; k < run.Count() && !Cancelled(); ++k) {
        if (!run.Live[k])
            continue;
        TFileRecord& r = run.At(k);
        InputFile file;
        if (!OpenForRead(r, file, false)) {
            run.Live[k] = 0;
            FProgress.AccountSkipped(run.Size);
            continue;
        }
        unsigned char* buf = FBuffer1.get();
        const size_t got = file.ReadAt(buf, static_cast<size_t>(length), offset);
        FProgress.CountRead(static_cast<int64_t>(got));
        if (static_cast<int64_t>(got) != length) {
            // Shorter now than when it was mapped: not the file that was scanned.
            run.Live[k] = 0;
            FProgress.AccountSkipped(run.Size);
            continue;
        }
        THashStream h(FOptions.Algorithm);
        h.Update(buf, got);
        run.Tail[k] = h.Value();
    }
    if (Cancelled())
        return;
    KeepShared(run, true);
}

bool TDupFinder::FullHashOf(TRun& run, size_t k)
{
    if (run.FullKnown[k] || run.At(k).FullHash != 0)
        return true;
    TFileRecord& r = run.At(k);
    InputFile file;
    if (!OpenForRead(r, file, true))
        return false;
    run.FullKnown[k] = HashOpenFile(file, r.FileName(), false, r.FullHash);
    return run.FullKnown[k];
}

bool TDupFinder::SameContent(TRun& run, size_t i, size_t j)
{
    if (run.KeptAt[i] >= 0 && run.KeptAt[j] >= 0) {
        if (run.Size == 0)
            return true; // both were empty as mapped and still are; there is no block to compare
        const unsigned char* base = run.Kept;
        return std::memcmp(base + run.KeptAt[i], base + run.KeptAt[j], static_cast<size_t>(run.Size)) == 0;
    }
    return CompareRecords(run.At(i).Path(), run.At(j).Path(), &run.At(i), &run.At(j));
}

void TDupFinder::GroupAnchors(TRun& run)
{
    const size_t n = run.Count();
    // The candidates of each anchor: live records with its key, in run order.
    std::vector<std::pair<size_t, size_t>> classes;
    const auto byKey = run.SortByKey(classes);
    std::vector<size_t> classStart(n, 0), classEnd(n, 0);
    for (const auto& [a, b] : classes)
        for (size_t c = a; c < b; ++c) {
            classStart[byKey[c].second] = a;
            classEnd[byKey[c].second] = b;
        }
    const bool confirm = !FOptions.TrustHashOnly;
    if (!run.Small && FReadAhead.Enabled()) {
        // Full reads come anchor by anchor, each with its candidates: class by class in the
        // order of their first records.
        std::vector<TReadAhead::Item> plan;
        std::vector<char> planned(n, 0);
        for (size_t k = 0; k < n; ++k) {
            if (!run.Live[k] || planned[k])
                continue;
            for (size_t c = classStart[k]; c < classEnd[k]; ++c) {
                planned[byKey[c].second] = 1;
                plan.push_back({run.Files[byKey[c].second], 0, std::min(run.Size, kFullReadAhead)});
            }
        }
        PlanFollowingRuns(run.Next, plan);
        FReadAhead.Plan(std::move(plan));
    }

    std::vector<size_t> members, same;
    for (size_t i = 0; i < n && !Cancelled(); ++i) {
        if (run.Done[i] || !run.Live[i])
            continue;
        members.clear();
        for (size_t c = classStart[i]; c < classEnd[i]; ++c) {
            const size_t j = byKey[c].second;
            if (j > i && !run.Done[j] && run.Live[j])
                members.push_back(j);
        }
        if (members.empty())
            continue;
        same.clear();
        TFileRecord& a = run.At(i);
        if (confirm && !run.Small && !run.FullKnown[i] && a.FullHash == 0) {
            ConfirmInLockstep(run, i, members, same);
        } else {
            if (!FullHashOf(run, i)) {
                run.Live[i] = 0;
                continue;
            }
            for (size_t j : members) {
                if (!FullHashOf(run, j)) {
                    run.Live[j] = 0;
                    continue;
                }
                if (run.At(j).FullHash == a.FullHash && (!confirm || SameContent(run, i, j)))
                    same.push_back(j);
                if (Cancelled())
                    break;
            }
        }
        // What was confirmed before a cancel is a group all the same.
        if (same.empty())
            continue;
        auto group = std::make_unique<TDuplicateGroup>();
        group->ByteConfirmed = confirm;
        group->Files.push_back(&a);
        for (size_t j : same) {
            group->Files.push_back(&run.At(j));
            run.Done[j] = 1;
        }
        run.Done[i] = 1;
        OrderGroupByRoot(*group);
        TDuplicateGroup* g = group.get();
        FGroups.push_back(std::move(group));
        if (FEvents.OnGroupFound)
            FEvents.OnGroupFound(g, static_cast<int>(FGroups.size()));
    }
}
