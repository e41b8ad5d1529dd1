/*
 * Checks how a scan's recorded events turn into an exit status, and which error codes are expected
 * to end a scan.
 */
#include "IoErrors.h"
#include "ScanOutcome.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(ScanOutcome, TheExitStatusIsTheWorstThingThatHappened)
{
    struct Case {
        bool Fatal, Interrupted, Unreadable, StoppedEarly;
        int Status;
        bool FilesLeft = false;
    };
    // The rows fix an order of precedence: fatal gives 1, then interrupted gives 130, then files
    // left gives 4, then unreadable or stopped early gives 3, and otherwise 0. For example, an
    // interrupted run with files left gives 130.
    const Case cases[] = {
        {false, false, false, false, 0},
        {false, false, true, false, 3},
        {false, false, false, true, 3},
        {false, false, true, true, 3},
        {false, true, false, false, 130},
        {false, true, true, true, 130},
        {true, false, false, false, 1},
        {true, false, true, true, 1},
        {true, true, true, true, 1},
        {false, false, false, false, 4, true},
        {false, false, true, true, 4, true},
        {false, true, true, false, 130, true},
        {true, false, false, false, 1, true},
    };
    for (const Case& c : cases) {
        // Status is the expected result and is not part of ScanOutcome.
        const ScanOutcome o {c.Fatal, c.Interrupted, c.Unreadable, c.StoppedEarly, c.FilesLeft};
        EXPECT_EQ(ExitStatusFor(o), c.Status)
            << "fatal " << c.Fatal << " interrupted " << c.Interrupted << " unreadable " << c.Unreadable
            << " stopped early " << c.StoppedEarly << " files left " << c.FilesLeft;
    }
}

TEST(ScanOutcome, OnlyALostFolderOrDriveStopsTheScan)
{
    // Each pair is a code and whether it is expected to stop the scan.
    const std::pair<uint32_t, bool> cases[] = {
        {3, true},
        {21, true},
        {1167, true},
        {2, false},
        {5, false},
        {32, false},
        {1, false},
        {31, false},
        {kAppErrorBit | 5, false},
    };
    for (const auto& [code, stops] : cases)
        EXPECT_EQ(IsScanCancellingCode(code), stops) << code;
}
} // namespace
