#pragma once
#include "FileActions.h"
#include "TestUtil.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// What the scan would have recorded for the file at `path` right now.
FileExpectation ExpectationOf(const std::string& path);
bool PathExists(const std::string& path);
// Names in a folder, sorted; "." and ".." left out.
std::vector<std::string> ListFolder(const std::string& folder);

// The mount cases run through RunWithPrivateMounts (TestUtil.h); the child cannot report
// through gtest, so its body returns a text that the test compares.
// Mounts a fresh tmpfs on `folder` (inside such a namespace); "" on success, else the reason.
std::string MountTmpfs(const std::string& folder, const std::string& options = "size=16m", bool readOnly = false);
// Makes a read-only view of `folder` in place.
std::string BindReadOnly(const std::string& folder);
std::string RemountReadOnly(const std::string& folder);

// Skips the test where no namespace can be made; fails it when the child did not finish.
#define REQUIRE_NAMESPACE_RUN(run, out)                                                                                \
    do {                                                                                                               \
        if ((run) == ChildRun::Unsupported)                                                                            \
            GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN)";                                   \
        ASSERT_EQ((run), ChildRun::Ran) << (out);                                                                      \
    } while (0)

class ActionsTest : public ::testing::Test {
protected:
    TempDir FDir;
    std::string Path(const std::string& rel) const { return FDir / rel; }
    // A file with pattern content; returns its path.
    std::string MakeFile(const std::string& rel, size_t size = 1000, uint32_t seed = 1)
    {
        const std::string p = Path(rel);
        WriteFile(p, PatternBytes(size, seed));
        return p;
    }
};
