#pragma once
#include "CliOptions.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class TDupFinder;
class TLockRule;

// What an action over the marked files came to.
struct ActionTally {
    size_t Done = 0; // removed, trashed or moved (under --dry-run: would be)
    int64_t Bytes = 0; // their sizes
    size_t Kept = 0; // marked files left in place, each with its reason
    size_t NotReached = 0; // marked files never tried because the run was interrupted
    int LockError = 0; // the action lock could not be taken: nothing was tried
};

// Carries out opts.Action on the marked files of `result`, in group order, and prints one line
// per file to stdout. `stop` is asked before each file.
ActionTally ActOnMarked(
    TDupFinder& result, const TLockRule& locks, const CliOptions& opts, const std::function<bool()>& stop);

// The stderr summary, e.g. "3 files deleted (1.20 GB freed), 1 kept."
std::string ActionSummary(const ActionTally& tally, const CliOptions& opts);
