#include "DupFinder.h"

#include "PathText.h"
#include "Clock.h"
#include "FileIo.h"
#include "IoErrors.h"

#include <algorithm>
#include <unordered_map>
#include <cstdio>

namespace {
bool HasIdentity(const TFileRecord& r) { return r.VolumeSerial != 0 || r.FileIndexHigh != 0 || r.FileIndexLow != 0; }

// The identity as one key; records without one never get a key.
struct IdentityKey {
    uint32_t Volume, High, Low;
    bool operator==(const IdentityKey&) const = default;
};
struct IdentityKeyHash {
    size_t operator()(const IdentityKey& k) const noexcept
    {
        return std::hash<uint64_t>()((static_cast<uint64_t>(k.High) << 32 | k.Low) * 31 + k.Volume);
    }
};
IdentityKey KeyOf(const TFileRecord& r) { return {r.VolumeSerial, r.FileIndexHigh, r.FileIndexLow}; }

bool SameIdentity(const TFileRecord& a, const TFileRecord& b)
{
    // Records whose identity could not be read are not taken to be one file.
    if (!HasIdentity(a))
        return false;
    return a.VolumeSerial == b.VolumeSerial && a.FileIndexHigh == b.FileIndexHigh && a.FileIndexLow == b.FileIndexLow;
}
} // namespace

TDupFinder::TDupFinder(int algorithm) : TDupFinder(TScanOptions {{}, algorithm, false}) { }

TDupFinder::TDupFinder(TScanOptions options)
    : FOptions(std::move(options)),
      FProgress(FEvents),
      FBuffer1(new unsigned char[kReadBufferSize]),
      FBuffer2(new unsigned char[kReadBufferSize])
{
    SetRootKeys();
}

TDupFinder::~TDupFinder() { ClearCompareCache(); }

void TDupFinder::ClearEvents() { FEvents = TFinderEvents {}; }

void TDupFinder::SetRootKeys()
{
    const std::vector<std::string>& roots = FOptions.Roots;
    FRootKeys.resize(roots.size());
    for (size_t i = 0; i < roots.size(); ++i)
        FRootKeys[i] = AsciiUpper(ToLongPath(roots[i]));
}

TFileRecord& TDupFinder::AdoptRecord(std::unique_ptr<TFileRecord> record)
{
    FFiles.push_back(std::move(record));
    return *FFiles.back();
}

TDuplicateGroup& TDupFinder::AdoptGroup(std::unique_ptr<TDuplicateGroup> group)
{
    FGroups.push_back(std::move(group));
    return *FGroups.back();
}

void TDupFinder::PruneResult(const std::vector<bool>& dissolved, std::vector<TFileRecord*> released)
{
    size_t kept = 0;
    for (size_t g = 0; g < FGroups.size(); ++g) {
        if (g < dissolved.size() && dissolved[g])
            continue;
        std::erase(FGroups[g]->Files, nullptr);
        FGroups[kept++] = std::move(FGroups[g]);
    }
    FGroups.resize(kept);
    std::sort(released.begin(), released.end());
    std::erase_if(FFiles, [&](const std::unique_ptr<TFileRecord>& rec) {
        return std::binary_search(released.begin(), released.end(), rec.get());
    });
}

bool TDupFinder::GetFileIdentity(const std::string& path, uint32_t& volume, uint32_t& high, uint32_t& low)
{
    FileIdentity id;
    if (!QueryFileIdentity(ToLongPath(path), id))
        return false;
    volume = id.VolumeSerial;
    high = id.FileIndexHigh;
    low = id.FileIndexLow;
    return true;
}

int TDupFinder::GetRootIndex(const std::string& path) const
{
    const std::string key = AsciiUpper(ToLongPath(path));
    for (size_t i = 0; i < FRootKeys.size(); ++i)
        if (key.compare(0, FRootKeys[i].size(), FRootKeys[i]) == 0)
            return static_cast<int>(i);
    return 9999;
}

int TDupFinder::CompareSizeDesc(const TFileRecord& a, const TFileRecord& b)
{
    if (a.Size < b.Size)
        return 1;
    if (a.Size > b.Size)
        return -1;
    return 0;
}

bool TDupFinder::DescribePathProblems(const std::string& path, std::string& reason)
{
    reason.clear();
    if (path.size() > 259) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "long path (%d chars)", static_cast<int>(path.size()));
        reason = buf;
    }
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) > 127; })) {
        if (!reason.empty())
            reason += "; ";
        reason += "non-ASCII character(s)";
    }
    return !reason.empty();
}

void TDupFinder::FindDuplicates()
{
    if (FFiles.size() < 2)
        return;
    // A stable sort: records of equal size keep walk order, so results are repeatable.
    std::stable_sort(
        FFiles.begin(), FFiles.end(), [](const auto& a, const auto& b) { return CompareSizeDesc(*a, *b) < 0; });

    int64_t totalBytes = 0;
    int32_t totalFiles = 0;
    for (size_t i = 0; i < FFiles.size();) {
        size_t j = i + 1;
        while (j < FFiles.size() && FFiles[j]->Size == FFiles[i]->Size)
            ++j;
        const int64_t n = static_cast<int64_t>(j - i);
        if (n >= 2) {
            totalBytes += FFiles[i]->Size * n * (FOptions.TrustHashOnly ? 1 : 2);
            totalFiles += static_cast<int32_t>(n);
        }
        i = j;
    }
    FProgress.Start(totalBytes, totalFiles);

    std::vector<TFileRecord*> run;
    struct Cleanup {
        TDupFinder* f;
        ~Cleanup()
        {
            f->ClearCompareCache();
            f->FReading[0] = f->FReading[1] = nullptr;
        }
    } cleanup {this};
    size_t pos = 0;
    while (pos < FFiles.size() && !Cancelled()) {
        run.clear();
        const int64_t size = FFiles[pos]->Size;
        for (size_t j = pos; j < FFiles.size() && FFiles[j]->Size == size; ++j)
            run.push_back(FFiles[j].get());
        if (run.size() == 1) {
            ++pos;
            continue;
        }
        FProgress.BeginRun(size * static_cast<int64_t>(run.size()) * (FOptions.TrustHashOnly ? 1 : 2));
        ProcessRun(run);
        ClearCompareCache();
        FProgress.EndRun(static_cast<int32_t>(run.size()));
        pos += run.size();
    }
}

void TDupFinder::ProcessRun(const std::vector<TFileRecord*>& run)
{
    const size_t n = run.size();
    // Whether a record is grouped is kept here, not read from its QuickHash mark: a real quick
    // hash can be 0xFFFFFFFF too, and such a file must not be taken for a grouped one.
    std::vector<char> grouped(n, 0);
    DropAliases(run, grouped);
    const bool small = run.front()->Size <= static_cast<int64_t>(kQuickHashBytes);

    // A hash that came out as 0 is a result too: it is not computed again within the run.
    std::vector<char> quickDone(n, 0), fullDone(n, 0);
    auto quickHash = [&](size_t k) {
        TFileRecord& r = *run[k];
        if (r.QuickHash != 0 || quickDone[k])
            return true;
        quickDone[k] = HashFile(ReadingPath(r), true, r.QuickHash);
        return static_cast<bool>(quickDone[k]);
    };
    // The full hash of a file that fit in one quick read is its quick hash: no second read,
    // but its bytes count as read.
    auto fullHashAt = [&](size_t k) {
        TFileRecord& r = *run[k];
        if (r.FullHash != 0 || fullDone[k])
            return true;
        if (small && (r.QuickHash != 0 || quickDone[k])) {
            r.FullHash = r.QuickHash;
            FProgress.AccountBytes(r.Size);
            fullDone[k] = !Cancelled();
        } else {
            fullDone[k] = HashFile(ReadingPath(r), false, r.FullHash);
        }
        return static_cast<bool>(fullDone[k]);
    };

    // One anchor against one candidate: hashes as needed, then the byte check. Every physical
    // file takes part once (see DropAliases), so no group can hold one file twice.
    std::unique_ptr<TDuplicateGroup> group;
    auto examine = [&](size_t i, size_t j) {
        if (grouped[j])
            return;
        TFileRecord& a = *run[i];
        TFileRecord& b = *run[j];
        if (a.QuickHash != 0 && b.QuickHash != 0 && a.QuickHash != b.QuickHash)
            return;
        FReading[0] = &a;
        FReading[1] = &b;
        bool ok = true;
        ok = quickHash(i) && ok;
        ok = quickHash(j) && ok;
        if (a.QuickHash != b.QuickHash)
            return;
        ok = fullHashAt(i) && ok;
        ok = fullHashAt(j) && ok;
        if (a.FullHash != b.FullHash || !ok)
            return;
        if (!FOptions.TrustHashOnly && !CompareFiles(ReadingPath(a), ReadingPath(b)))
            return;
        if (!group) {
            group = std::make_unique<TDuplicateGroup>();
            group->ByteConfirmed = !FOptions.TrustHashOnly;
            group->Files.push_back(&a);
        }
        group->Files.push_back(&b);
        grouped[j] = 1;
        b.QuickHash = kGroupedMark;
    };

    // The first anchor meets every other file of the run, so afterwards every quick hash that
    // can be computed is known. From then on an anchor needs to meet only the files with its
    // own quick hash (an index sorted by hash) and those whose hash is still 0 (unreadable so
    // far, or a real 0); everyone else would be rejected on the hash alone. The files are met
    // in the same ascending order, so results and messages are those of meeting them all.
    std::vector<std::pair<uint32_t, uint32_t>> byHash; // (quick hash, position)
    std::vector<uint32_t> unhashed; // positions whose hash was 0
    bool indexed = false;

    for (size_t i = 0; i < n && !Cancelled(); ++i) {
        if (grouped[i])
            continue;
        const uint32_t qa = run[i]->QuickHash;
        if (!indexed || qa == 0) {
            for (size_t j = i + 1; j < n; ++j)
                examine(i, j);
        } else {
            auto b = std::lower_bound(byHash.begin(), byHash.end(), std::make_pair(qa, static_cast<uint32_t>(i + 1)));
            auto z = std::upper_bound(unhashed.begin(), unhashed.end(), static_cast<uint32_t>(i));
            while (true) {
                const bool haveB = b != byHash.end() && b->first == qa;
                const bool haveZ = z != unhashed.end();
                if (!haveB && !haveZ)
                    break;
                if (haveB && (!haveZ || b->second < *z))
                    examine(i, (b++)->second);
                else
                    examine(i, *z++);
            }
        }
        if (group) {
            grouped[i] = 1;
            run[i]->QuickHash = kGroupedMark;
            OrderGroupByRoot(*group);
            TDuplicateGroup* g = group.get();
            FGroups.push_back(std::move(group));
            if (FEvents.OnGroupFound)
                FEvents.OnGroupFound(g, static_cast<int>(FGroups.size()));
        }
        if (!indexed && n >= FOptions.IndexRunsFrom) {
            // Small runs are cheaper to walk than to index.
            for (size_t k = i + 1; k < n; ++k) {
                if (grouped[k])
                    continue;
                if (run[k]->QuickHash == 0)
                    unhashed.push_back(static_cast<uint32_t>(k));
                else
                    byHash.emplace_back(run[k]->QuickHash, static_cast<uint32_t>(k));
            }
            std::sort(byHash.begin(), byHash.end());
            indexed = true;
        }
    }
    for (size_t k = 0; k < n; ++k)
        if (grouped[k])
            run[k]->QuickHash = kGroupDoneMark;
}

void TDupFinder::DropAliases(const std::vector<TFileRecord*>& run, std::vector<char>& done) const
{
    // The path that stands for a physical file is its first in root order (walk order among
    // paths of one root), so a locked root listed first keeps its own path.
    auto keepSecond = [&](size_t first, size_t second) {
        return GetRootIndex(run[second]->Path()) < GetRootIndex(run[first]->Path());
    };
    auto drop = [&](size_t kept, size_t other) {
        if (keepSecond(kept, other))
            std::swap(kept, other);
        done[other] = 1;
        return kept;
    };
    const size_t n = run.size();
    if (n <= 16) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n && !done[i]; ++j)
                if (!done[j] && SameIdentity(*run[i], *run[j]))
                    drop(i, j);
        return;
    }
    std::unordered_map<IdentityKey, size_t, IdentityKeyHash> firstAt;
    firstAt.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        if (!HasIdentity(*run[k]))
            continue;
        auto [it, fresh] = firstAt.emplace(KeyOf(*run[k]), k);
        if (!fresh)
            it->second = drop(it->second, k);
    }
}

void TDupFinder::OrderGroupByRoot(TDuplicateGroup& group) const
{
    auto& f = group.Files;
    std::vector<int> idx(f.size());
    for (size_t i = 0; i < f.size(); ++i)
        idx[i] = GetRootIndex(f[i]->Path());
    // Already in root order: the exchanges below would change nothing.
    if (std::is_sorted(idx.begin(), idx.end()))
        return;
    if (f.size() > kExactRootOrderLimit) {
        // The exchange order costs n^2 steps; a huge group keeps files of one root in the order
        // they were found instead.
        std::vector<size_t> order(f.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return idx[x] < idx[y]; });
        std::vector<TFileRecord*> sorted;
        sorted.reserve(f.size());
        for (size_t k : order)
            sorted.push_back(f[k]);
        f.swap(sorted);
        return;
    }
    for (size_t i = 0; i + 1 < f.size(); ++i)
        for (size_t j = i + 1; j < f.size(); ++j)
            if (idx[i] > idx[j]) {
                std::swap(f[i], f[j]);
                std::swap(idx[i], idx[j]);
            }
}

const std::string& TDupFinder::ReadingPath(const TFileRecord& r)
{
    const int slot = FReading[0] == &r ? 0 : 1;
    r.PathInto(FReadingPath[slot]);
    return FReadingPath[slot];
}

void TDupFinder::ReportOpenError(uint32_t code, const std::string& path)
{
    if (FEvents.OnIoError) {
        TIoError e;
        e.Code = code;
        e.Path = path;
        // The reads take their paths from the records' slots: the address tells which.
        for (int i = 0; i < 2; ++i)
            if (FReading[i] && &FReadingPath[i] == &path)
                e.Record = FReading[i];
        FEvents.OnIoError(e);
    }
    if (IsScanCancellingCode(code))
        Cancel();
}
