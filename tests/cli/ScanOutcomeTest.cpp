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
    const Case cases[] = {
        {false, false, false, false, 0},  {false, false, true, false, 3},  {false, false, false, true, 3},
        {false, false, true, true, 3},    {false, true, false, false, 130}, {false, true, true, true, 130},
        {true, false, false, false, 1},   {true, false, true, true, 1},     {true, true, true, true, 1},
        {false, false, false, false, 4, true}, {false, false, true, true, 4, true}, {false, true, true, false, 130, true},
        {true, false, false, false, 1, true},
    };
    for (const Case& c : cases) {
        const ScanOutcome o{c.Fatal, c.Interrupted, c.Unreadable, c.StoppedEarly, c.FilesLeft};
        EXPECT_EQ(ExitStatusFor(o), c.Status)
            << "fatal " << c.Fatal << " interrupted " << c.Interrupted << " unreadable " << c.Unreadable
            << " stopped early " << c.StoppedEarly << " files left " << c.FilesLeft;
    }
}

TEST(ScanOutcome, OnlyALostFolderOrDriveStopsTheScan)
{
    const std::pair<const char*, bool> cases[] = {
        {"ERROR_IO:3|/data/a", true},     {"ERROR_IO:21|/media/x/a", true}, {"ERROR_IO:1167|/mnt/a", true},
        {"ERROR_IO:2|/data/a", false},    {"ERROR_IO:5|/data/a", false},    {"ERROR_IO:32|/data/a", false},
        {"ERROR_IO:1|/data/a", false},    {"ERROR_IO:31|/data/a", false},   {"Finished.", false},
        {"FATAL_ERROR:3", false},         {"Mapped 3 files. Filtering by exact sizes...", false},
    };
    for (const auto& [line, stops] : cases)
        EXPECT_EQ(StopsTheScan(line), stops) << line;
}
} // namespace
