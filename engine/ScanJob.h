#pragma once
#include "DupFinder.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

// One scan from start to end on the calling thread: maps and groups the finder's files, hands
// the groups found over in batches, says "Finished." unless cancelled and clears the current
// file, both through the finder's own OnStatus and OnCurrentFile, so a front end wires each
// event once. An error ends the scan as a fatal one. The finder's other events go straight to
// whoever assigned them; only Cancel() may reach the finder from another thread meanwhile.
class TScanJob {
public:
    // The groups found since the last hand-over, with their numbers.
    std::function<void(const std::vector<TDuplicateGroup*>&, const std::vector<int>&)> OnGroupsFound;
    // The scan ended on an error: its message (see FatalErrorText).
    std::function<void(const std::string&)> OnFatalError;

    // Runs the scan; an error raised by a handler ends it like an engine error.
    void Run(TDupFinder& finder);

    bool FatalError() const { return FFatalError; }
    const std::string& ErrorMessage() const { return FErrorMessage; }

    // Hand-over thresholds for found groups: a batch goes out when this much time has passed
    // since the last one (by the program clock), or when it is this big. What is left goes out
    // at the very end, after "Finished." and the cleared current file.
    static constexpr uint32_t kFlushIntervalMs = 200;
    static constexpr size_t kFlushCount = 5000;

private:
    void Scan(TDupFinder& finder);
    void GroupFound(TDuplicateGroup* group, int number);
    void FlushGroups();
    void ReportFatal(const std::string& message);

    std::vector<TDuplicateGroup*> FPendingGroups;
    std::vector<int> FPendingCounts;
    uint32_t FLastFlushTick = 0;
    bool FFatalError = false;
    std::string FErrorMessage;
};

// "Out of memory - " + message for allocation failures, otherwise the error's type name, ": "
// and its message.
std::string FatalErrorText(const std::exception& e);
