/*
 * Tests RenameNoReplace on real files in a per-test TempDir. It moves an entry to a new name and
 * refuses with EEXIST when anything already holds that name. Each end is a directory descriptor
 * plus a name, with AT_FDCWD for plain paths. An optional bool out-parameter, linkFailed, is
 * expected to be false on a file system with RENAME_NOREPLACE. Moves are checked by inode, so the
 * same file moving is told apart from a copy, and failures come back as errno values.
 */
#include "RenameNoReplace.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Uses lstat, so a dangling link still counts as existing.
bool Exists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

// Gives the inode of the entry itself, not of a link's target, and 0 when nothing is there.
ino_t InodeOf(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each test gets its own fresh TempDir through FTmp.
class RenameNoReplaceTest : public testing::Test {
protected:
    TempDir FTmp;
};

// Whatever holds the target name stays, and so does the file that was to be renamed.
TEST_F(RenameNoReplaceTest, NeverReplacesWhatHasTheName)
{
    // One row per kind of entry that can hold the target name; Make creates that entry at the
    // given path.
    const struct {
        const char* Name;
        void (*Make)(const std::string& path);
    } takers[] = {
        {"file", [](const std::string& p) { WriteFile(p, "there before"); }},
        {"link to a file",
            [](const std::string& p) {
                WriteFile(p + "-target", "linked");
                ASSERT_EQ(::symlink((p + "-target").c_str(), p.c_str()), 0);
            }},
        {"dangling link", [](const std::string& p) { ASSERT_EQ(::symlink("nothing-here", p.c_str()), 0); }},
        {"empty folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
    };
    // Numbers each case's from/to names, so one case's leftovers cannot affect the next.
    int n = 0;
    for (const auto& t : takers) {
        SCOPED_TRACE(t.Name);
        const std::string from = FTmp / ("from" + std::to_string(n)), to = FTmp / ("to" + std::to_string(n));
        ++n;
        WriteFile(from, "moving");
        t.Make(to);
        const ino_t before = InodeOf(to);
        // Preset to true, so a passing check shows the call wrote false.
        bool linkFailed = true;
        EXPECT_EQ(RenameNoReplace(AT_FDCWD, from, AT_FDCWD, to, &linkFailed), EEXIST);
        EXPECT_FALSE(linkFailed) << "this file system has RENAME_NOREPLACE";
        EXPECT_EQ(ReadWholeFile(from), "moving");
        // An unchanged inode shows the entry holding the name was not replaced.
        EXPECT_EQ(InodeOf(to), before);
    }
    // The first case's file still has its original content.
    EXPECT_EQ(ReadWholeFile(FTmp / "to0"), "there before");
}

// Within a folder and across folders of one file system the file itself moves (same inode);
// folders given by descriptor and by path both work.
TEST_F(RenameNoReplaceTest, MovesWithinAndAcrossFoldersOfOneFileSystem)
{
    MakeDirs(FTmp / "a");
    MakeDirs(FTmp / "b");
    WriteFile(FTmp / "a/one", "1");
    const ino_t ino = InodeOf(FTmp / "a/one");

    EXPECT_EQ(RenameNoReplace(AT_FDCWD, FTmp / "a/one", AT_FDCWD, FTmp / "a/two"), 0);
    EXPECT_FALSE(Exists(FTmp / "a/one"));
    EXPECT_EQ(InodeOf(FTmp / "a/two"), ino);

    // O_PATH descriptors are enough to name the folders that the names are resolved in.
    const int a = ::open((FTmp / "a").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int b = ::open((FTmp / "b").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    bool linkFailed = true;
    // The new name is not valid UTF-8 and is 245 bytes long (5 leading bytes plus 240), so it is
    // passed through as raw bytes.
    EXPECT_EQ(RenameNoReplace(a, "two", b, "\xc3\xa9t\xff " + std::string(240, 'x'), &linkFailed), 0);
    EXPECT_FALSE(linkFailed);
    ::close(a);
    ::close(b);
    EXPECT_FALSE(Exists(FTmp / "a/two"));
    EXPECT_EQ(InodeOf(FTmp / ("b/\xc3\xa9t\xff " + std::string(240, 'x'))), ino);
    EXPECT_EQ(ReadWholeFile(FTmp / ("b/\xc3\xa9t\xff " + std::string(240, 'x'))), "1");
}

TEST_F(RenameNoReplaceTest, NamesAMissingSource)
{
    EXPECT_EQ(RenameNoReplace(AT_FDCWD, FTmp / "none", AT_FDCWD, FTmp / "to"), ENOENT);
    EXPECT_FALSE(Exists(FTmp / "to"));
}

// The caller copies instead; nothing may have happened on either side.
TEST_F(RenameNoReplaceTest, ReportsCrossingFileSystemsAndLeavesBothSides)
{
    // mkdtemp fills in the XXXXXX of the template in place.
    std::string shm = "/dev/shm/twinsift-test-XXXXXX";
    if (!::mkdtemp(shm.data()))
        GTEST_SKIP() << "no /dev/shm here";
    // Removes the /dev/shm folder on every exit from the test, including skips and failed asserts.
    struct Remove {
        std::string Path;
        ~Remove() { RemoveTree(Path); }
    } remove {shm};
    struct stat there {
    }, here {};
    ASSERT_EQ(::stat(shm.c_str(), &there), 0);
    ASSERT_EQ(::stat(FTmp.Path().c_str(), &here), 0);
    // On one device there is no crossing to test.
    if (there.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is on the temporary folder's file system";
    WriteFile(FTmp / "file", "stays");
    // EXDEV is reported with neither side touched, which the next two checks confirm.
    EXPECT_EQ(RenameNoReplace(AT_FDCWD, FTmp / "file", AT_FDCWD, shm + "/file"), EXDEV);
    EXPECT_EQ(ReadWholeFile(FTmp / "file"), "stays");
    EXPECT_FALSE(Exists(shm + "/file"));
}
} // namespace
