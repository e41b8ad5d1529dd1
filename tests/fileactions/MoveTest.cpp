/*
 * Exercises moving a scanned file into a folder, on one file system and across two. A ManualClock
 * set to 424242 and installed by ScopedClock fixes the tick count, so a collision always produces
 * the exact name 424242_a.txt. Same-file-system cases check the result path, the kept inode and
 * how taken names are handled. Cross-file-system cases run inside a private mount namespace with a
 * tmpfs destination and return a summary string for comparison. A parameterized set checks that
 * failed cross moves leave the source whole and the destination listing unchanged.
 */
#include "ActionsFixture.h"

#include "Clock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class MoveTest : public ActionsTest {
protected:
    // Declared before FUseClock, since members are built in order and FUseClock binds to FClock
    // for the fixture's lifetime.
    ManualClock FClock {424242};
    ScopedClock FUseClock {FClock};
};

TEST_F(MoveTest, MovesIntoTheFolderUnderItsOwnNameWithOrWithoutTrailingSlash)
{
    // Both spellings of the folder must give the same NewPath, with no doubled slash when the
    // trailing one is present.
    for (const std::string suffix : {"", "/"}) {
        // The source is recreated on each pass because the previous pass moved it away.
        const std::string file = MakeFile("src/a.txt", 100, 1);
        const FileExpectation exp = ExpectationOf(file);
        MakeDirs(Path("dest" + suffix));
        const FileActionResult r = MoveFileToFolder(file, Path("dest") + suffix, exp);
        ASSERT_TRUE(r.Ok()) << r.Message;
        EXPECT_EQ(r.NewPath, Path("dest/a.txt"));
        EXPECT_FALSE(PathExists(file));
        // Same file system: a rename, the inode travels with the name.
        EXPECT_EQ(ExpectationOf(Path("dest/a.txt")).FileIndexLow, exp.FileIndexLow);
        // Removing the moved file keeps the second pass from meeting a taken name.
        ASSERT_EQ(unlink(Path("dest/a.txt").c_str()), 0);
    }
}

TEST_F(MoveTest, ANameTakenInTheDestinationGetsTheTickCountInFront)
{
    const std::string file = MakeFile("src/a.txt", 100, 1);
    MakeFile("dest/a.txt", 50, 2);
    const FileActionResult r = MoveFileToFolder(file, Path("dest"), ExpectationOf(file));
    ASSERT_TRUE(r.Ok()) << r.Message;
    // The taken name gets the clock value and an underscore in front: a.txt becomes 424242_a.txt,
    // and both files keep their own bytes.
    EXPECT_EQ(r.NewPath, Path("dest/424242_a.txt"));
    EXPECT_EQ(ReadWholeFile(Path("dest/424242_a.txt")), PatternBytes(100, 1));
    EXPECT_EQ(ReadWholeFile(Path("dest/a.txt")), PatternBytes(50, 2));
    EXPECT_FALSE(PathExists(file));
}

TEST_F(MoveTest, ASecondCollisionFailsAndReplacesNothing)
{
    const std::string file = MakeFile("src/a.txt", 100, 1);
    MakeFile("dest/a.txt", 50, 2);
    MakeFile("dest/424242_a.txt", 60, 3);
    const FileActionResult r = MoveFileToFolder(file, Path("dest"), ExpectationOf(file));
    EXPECT_FALSE(r.Ok());
    // Only one alternative name is tried; when it is taken too, the move fails with EEXIST, and
    // Changed stays false since the source still matched.
    EXPECT_EQ(r.Error, EEXIST);
    EXPECT_FALSE(r.Changed);
    EXPECT_EQ(ReadWholeFile(file), PatternBytes(100, 1));
    EXPECT_EQ(ReadWholeFile(Path("dest/a.txt")), PatternBytes(50, 2));
    EXPECT_EQ(ReadWholeFile(Path("dest/424242_a.txt")), PatternBytes(60, 3));
}

TEST_F(MoveTest, AFolderOfTheSameNameIsNotReplacedAndTheMoveFails)
{
    const std::string file = MakeFile("src/a.txt");
    MakeDirs(Path("dest/a.txt"));
    const FileActionResult r = MoveFileToFolder(file, Path("dest"), ExpectationOf(file));
    EXPECT_FALSE(r.Ok());
    EXPECT_TRUE(PathExists(file));
    // The folder still being empty shows the file was neither put inside it nor allowed to replace
    // it.
    EXPECT_TRUE(ListFolder(Path("dest/a.txt")).empty());
}

TEST_F(MoveTest, ADanglingLinkOfTheSameNameCountsAsTaken)
{
    const std::string file = MakeFile("src/a.txt", 100, 1);
    MakeDirs(Path("dest"));
    // The link points nowhere, so a check that follows links would see no file; the expected tick
    // name shows the link itself counts as taken.
    ASSERT_EQ(symlink("nowhere", Path("dest/a.txt").c_str()), 0);
    const FileActionResult r = MoveFileToFolder(file, Path("dest"), ExpectationOf(file));
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.NewPath, Path("dest/424242_a.txt"));
}

TEST_F(MoveTest, AMissingOrEmptyDestinationLeavesTheSource)
{
    const std::string file = MakeFile("src/a.txt");
    FileActionResult r = MoveFileToFolder(file, Path("gone"), ExpectationOf(file));
    // A missing folder gives ENOENT and an empty folder string gives EINVAL, and neither touches
    // the source.
    EXPECT_EQ(r.Error, ENOENT);
    r = MoveFileToFolder(file, "", ExpectationOf(file));
    EXPECT_EQ(r.Error, EINVAL);
    EXPECT_TRUE(PathExists(file));
}

// Across file systems: the destination is a tmpfs mounted in a private mount namespace (the
// source stays in the temporary folder on the root file system).
TEST_F(MoveTest, AcrossFileSystemsCopiesContentModeAndTimesThenRemovesTheSource)
{
    // 3 MiB plus 17 bytes, so the size is not a whole number of mebibytes and the copy ends on a
    // short tail.
    const std::string file = MakeFile("src/a.txt", 3 * 1024 * 1024 + 17, 5);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    // Access and modification times are set with known nanoseconds so the copy's times can be
    // compared exactly.
    const timespec times[2] = {{1500000000, 123456789}, {1600000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const FileExpectation exp = ExpectationOf(file);
    const std::string mnt = Path("mnt");
    std::string out;
    const ChildRun run = RunWithPrivateMounts(
        [&] {
            if (std::string e = MountTmpfs(mnt); !e.empty())
                return e;
            MakeDirs(mnt + "/dest");
            const FileActionResult r = MoveFileToFolder(file, mnt + "/dest", exp);
            if (!r)
                return "failed: " + r.Message;
            struct stat st { };
            if (stat((mnt + "/dest/a.txt").c_str(), &st) != 0)
                return std::string("no target");
            std::string s = "path=" + std::string(r.NewPath == mnt + "/dest/a.txt" ? "ok" : r.NewPath);
            s += " content=" +
                std::string(ReadWholeFile(mnt + "/dest/a.txt") == PatternBytes(exp.Size, 5) ? "ok" : "bad");
            // Only the permission bits are compared; 0640 in octal is 6*64 + 4*8 = 416, the number
            // in the expected string.
            s += " mode=" + std::to_string(st.st_mode & 07777);
            s += " mtime=" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
            // Access time is compared to the second only, while modification time must keep its
            // nanoseconds.
            s += " atime=" + std::to_string(st.st_atim.tv_sec);
            s += " source=" + std::string(PathExists(file) ? "left" : "gone");
            for (const std::string& n : ListFolder(mnt + "/dest"))
                s += " [" + n + "]";
            return s;
        },
        out);
    REQUIRE_NAMESPACE_RUN(run, out);
    EXPECT_EQ(out, "path=ok content=ok mode=416 mtime=1600000000.987654321 atime=1500000000 source=gone [a.txt]");
}

TEST_F(MoveTest, AcrossFileSystemsACollisionStillGetsTheTickName)
{
    const std::string file = MakeFile("src/a.txt", 100, 1);
    const FileExpectation exp = ExpectationOf(file);
    const std::string mnt = Path("mnt");
    std::string out;
    const ChildRun run = RunWithPrivateMounts(
        [&] {
            if (std::string e = MountTmpfs(mnt); !e.empty())
                return e;
            WriteFile(mnt + "/a.txt", "taken");
            const FileActionResult r = MoveFileToFolder(file, mnt, exp);
            std::string s = r ? "moved" : "failed " + r.Message;
            for (const std::string& n : ListFolder(mnt))
                s += " [" + n + "]";
            return s + " old=" + ReadWholeFile(mnt + "/a.txt");
        },
        out);
    REQUIRE_NAMESPACE_RUN(run, out);
    EXPECT_EQ(out, "moved [424242_a.txt] [a.txt] old=taken");
    EXPECT_FALSE(PathExists(file));
}

// Cross-file-system moves that cannot finish: the source keeps its bytes and the destination
// gets nothing, not even a partial temporary file.
enum class CrossFailure { DestinationFull, DestinationReadOnly, SourceFolderReadOnly, NameTakenTwice };

// Indexes the names by enum value, so the array must follow the order of CrossFailure.
std::string CrossFailureName(const ::testing::TestParamInfo<CrossFailure>& info)
{
    static const char* names[] = {"DestinationFull", "DestinationReadOnly", "SourceFolderReadOnly", "NameTakenTwice"};
    return names[static_cast<int>(info.param)];
}

class FailedCrossMoveTest : public MoveTest, public ::testing::WithParamInterface<CrossFailure> { };

TEST_P(FailedCrossMoveTest, LeavesTheSourceAndNoPartialFile)
{
    const std::string file = MakeFile("src/a.txt", 2 * 1024 * 1024, 9);
    const FileExpectation exp = ExpectationOf(file);
    const std::string mnt = Path("mnt");
    const CrossFailure kind = GetParam();
    std::string out;
    const ChildRun run = RunWithPrivateMounts(
        [&] {
            const bool full = kind == CrossFailure::DestinationFull;
            // A 256 KiB tmpfs cannot hold the 2 MiB source, so the copy runs out of space partway;
            // the other kinds get 16 MiB so that only their own cause fails.
            if (std::string e = MountTmpfs(mnt, full ? "size=256k" : "size=16m"); !e.empty())
                return e;
            if (kind == CrossFailure::NameTakenTwice) {
                WriteFile(mnt + "/a.txt", "1");
                WriteFile(mnt + "/424242_a.txt", "2");
            }
            if (kind == CrossFailure::DestinationReadOnly)
                if (std::string e = RemountReadOnly(mnt); !e.empty())
                    return e;
            if (kind == CrossFailure::SourceFolderReadOnly)
                if (std::string e = BindReadOnly(Path("src")); !e.empty())
                    return e;
            // The listing before the move is compared with the one after to catch any file left
            // behind.
            const std::vector<std::string> before = ListFolder(mnt);
            const FileActionResult r = MoveFileToFolder(file, mnt, exp);
            std::string s = r ? "moved" : "failed errno=" + std::to_string(r.Error);
            s += ListFolder(mnt) == before ? " dest unchanged" : " dest changed";
            s += ReadWholeFile(file) == PatternBytes(exp.Size, 9) ? " source intact" : " source damaged";
            return s;
        },
        out);
    REQUIRE_NAMESPACE_RUN(run, out);
    // Expected errno per kind, in CrossFailure order: full gives ENOSPC, either read-only case
    // EROFS, and a second taken name EEXIST.
    const int expected[] = {ENOSPC, EROFS, EROFS, EEXIST};
    EXPECT_EQ(
        out, "failed errno=" + std::to_string(expected[static_cast<int>(kind)]) + " dest unchanged source intact");
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedCrossMoveTest,
    ::testing::Values(CrossFailure::DestinationFull, CrossFailure::DestinationReadOnly,
        CrossFailure::SourceFolderReadOnly, CrossFailure::NameTakenTwice),
    CrossFailureName);

} // namespace
