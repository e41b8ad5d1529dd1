#include "DupFinder.h"

#include "PathText.h"
#include "Clock.h"
#include "FileIo.h"
#include "IoErrors.h"

#include <algorithm>
#include <tuple>
#include <cstdio>

namespace {
bool HasIdentity(const TFileRecord& r) { return r.VolumeSerial != 0 || r.FileIndexHigh != 0 || r.FileIndexLow != 0; }

// The identity as one key; records without one never get a key.
struct IdentityKey {
    uint32_t Volume, High, Low;
    bool operator==(const IdentityKey&) const = default;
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
      FBuffer2(new unsigned char[kReadBufferSize]),
      FReadAhead(FOptions.ReadAhead, FFolders)
{
    SetRootKeys();
}

TDupFinder::~TDupFinder() { ClearCompareCache(); }

void TDupFinder::ClearEvents() { FEvents = TFinderEvents {}; }

namespace {
// Roots are matched without regard to ASCII case, and on Windows either separator matches.
std::string RootKey(const std::string& path)
{
    std::string key = AsciiUpper(path);
    for (char& c : key)
        if (IsPathSeparator(c))
            c = kPathSeparator;
    return key;
}
} // namespace

void TDupFinder::SetRootKeys()
{
    const std::vector<std::string>& roots = FOptions.Roots;
    FRootKeys.resize(roots.size());
    for (size_t i = 0; i < roots.size(); ++i)
        FRootKeys[i] = RootKey(ToLongPath(roots[i]));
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
    const std::string key = RootKey(ToLongPath(path));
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
    // Largest first; records of equal size keep walk order, so results are repeatable. Sorted as
    // (size, position) keys side by side rather than through the records, which lie all over
    // the heap.
    {
        std::vector<std::pair<int64_t, size_t>> keys(FFiles.size());
        for (size_t i = 0; i < FFiles.size(); ++i)
            keys[i] = {-FFiles[i]->Size, i};
        std::sort(keys.begin(), keys.end());
        // Into place cycle by cycle, without a second vector of records.
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].second == i)
                continue;
            std::unique_ptr<TFileRecord> held = std::move(FFiles[i]);
            size_t at = i;
            while (keys[at].second != i) {
                const size_t from = keys[at].second;
                FFiles[at] = std::move(FFiles[from]);
                keys[at].second = at;
                at = from;
            }
            FFiles[at] = std::move(held);
            keys[at].second = at;
        }
    }

    int64_t totalBytes = 0;
    int32_t totalFiles = 0;
    for (size_t i = 0; i < FFiles.size();) {
        size_t j = i + 1;
        while (j < FFiles.size() && FFiles[j]->Size == FFiles[i]->Size)
            ++j;
        const int64_t n = static_cast<int64_t>(j - i);
        if (n >= 2) {
            // Each byte of a run is read once at most, in either mode.
            totalBytes += FFiles[i]->Size * n;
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
            f->FReadAhead.Clear();
            f->FFolders.Clear();
            f->FKeptBuffer.reset();
            f->FKeptCapacity = 0;
            f->FLockstepBuffer.reset();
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
        FProgress.BeginRun(size * static_cast<int64_t>(run.size()));
        ProcessRun(run, pos + run.size());
        ClearCompareCache();
        FProgress.EndRun(static_cast<int32_t>(run.size()));
        pos += run.size();
    }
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
    // Sorted side by side, paths to one file become neighbours, in run order.
    std::vector<std::pair<IdentityKey, size_t>> keys;
    keys.reserve(n);
    for (size_t k = 0; k < n; ++k)
        if (HasIdentity(*run[k]))
            keys.emplace_back(KeyOf(*run[k]), k);
    std::sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) {
        return std::tie(x.first.Volume, x.first.High, x.first.Low, x.second) <
            std::tie(y.first.Volume, y.first.High, y.first.Low, y.second);
    });
    for (size_t a = 0; a < keys.size();) {
        size_t kept = keys[a].second;
        size_t b = a + 1;
        for (; b < keys.size() && keys[b].first == keys[a].first; ++b)
            kept = drop(kept, keys[b].second);
        a = b;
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

void TDupFinder::ReportOpenError(uint32_t code, const std::string& path, const TFileRecord* record)
{
    if (FEvents.OnIoError) {
        TIoError e;
        e.Code = code;
        e.Path = path;
        e.Record = record;
        FEvents.OnIoError(e);
    }
    if (IsScanCancellingCode(code))
        Cancel();
}
