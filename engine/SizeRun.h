#pragma once
// The working state of one size run while the finder groups it (RunGrouping.cpp, Lockstep.cpp).
#include "DupFinder.h"

#include <memory>
#include <vector>

struct TDupFinder::TRun {
    const std::vector<TFileRecord*>& Files;
    int64_t Size;
    bool Small;
    size_t Next; // where the next size run starts in the finder's records
    std::vector<char> Done; // another path to a file of the run, or grouped
    std::vector<char> Live; // read so far without a failure, and not yet ruled out
    std::vector<char> FullKnown;
    std::vector<uint32_t> Tail;
    // Small files: where the bytes of the quick read were kept (-1: not kept).
    std::vector<int64_t> KeptAt;
    unsigned char* Kept = nullptr; // the finder's block, reused from run to run
    int64_t KeptUsed = 0;
    int64_t KeptRoom = 0;

    TRun(const std::vector<TFileRecord*>& files, size_t next)
        : Files(files),
          Size(files.front()->Size),
          Small(Size <= static_cast<int64_t>(kQuickHashBytes)),
          Next(next),
          Done(files.size(), 0),
          Live(files.size(), 0),
          FullKnown(files.size(), 0),
          Tail(files.size(), 0),
          KeptAt(files.size(), -1)
    {
    }
    size_t Count() const { return Files.size(); }
    TFileRecord& At(size_t k) const { return *Files[k]; }
    // The live records by their key (quick hash, then the last block's hash, 0 until it is
    // read), equal keys side by side in run order; `classes` gets each class's [begin, end).
    std::vector<std::pair<uint64_t, size_t>> SortByKey(std::vector<std::pair<size_t, size_t>>& classes) const;
};
