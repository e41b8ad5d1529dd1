// A file that is no longer the one the result describes is never deleted, trashed or moved.
#include "ActionsFixture.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Action { Delete, Recycle, Move };
enum class Tamper {
    Vanished,
    ReplacedBySameSizeFile,
    Grown,
    Shrunk,
    SymlinkInItsPlace,
    FolderInItsPlace,
    FifoInItsPlace
};

struct Case {
    Action action;
    Tamper tamper;
};

// Builds names such as DeleteRefusesGrown from the two enum values, so both arrays must follow
// their enum's order.
std::string Name(const ::testing::TestParamInfo<std::tuple<Action, Tamper>>& info)
{
    static const char* actions[] = {"Delete", "Recycle", "Move"};
    static const char* tampers[] = {"Vanished", "ReplacedBySameSizeFile", "Grown", "Shrunk", "SymlinkInItsPlace",
        "FolderInItsPlace", "FifoInItsPlace"};
    return std::string(actions[static_cast<int>(std::get<0>(info.param))]) + "Refuses" +
        tampers[static_cast<int>(std::get<1>(info.param))];
}

class VerifyBeforeActionTest : public ActionsTest, public ::testing::WithParamInterface<std::tuple<Action, Tamper>> {
protected:
    // Puts the home trash under xdg/Trash in the test folder, so a wrong recycle would show up
    // there.
    void SetUp() override { setenv("XDG_DATA_HOME", Path("xdg").c_str(), 1); }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }
};

TEST_P(VerifyBeforeActionTest, LeavesWhateverIsThereInPlace)
{
    const auto [action, tamper] = GetParam();
    const std::string file = MakeFile("src/a.bin", 5000, 7);
    // The expectation is taken from the untouched file, and every tamper case then makes the path
    // disagree with it.
    const FileExpectation scanned = ExpectationOf(file);
    MakeDirs(Path("dest"));

    switch (tamper) {
    case Tamper::Vanished:
        ASSERT_EQ(unlink(file.c_str()), 0);
        break;
    case Tamper::ReplacedBySameSizeFile:
        // Same size and content but a different inode, so only the file's identity can reveal the
        // swap.
        MakeFile("src/other.bin", 5000, 7);
        ASSERT_EQ(rename(Path("src/other.bin").c_str(), file.c_str()), 0);
        break;
    case Tamper::Grown:
        // One byte longer than scanned, with the same pattern otherwise.
        WriteFile(file, PatternBytes(5001, 7));
        break;
    case Tamper::Shrunk:
        ASSERT_EQ(truncate(file.c_str(), 10), 0);
        break;
    case Tamper::SymlinkInItsPlace:
        MakeFile("src/target.bin", 5000, 7);
        ASSERT_EQ(unlink(file.c_str()), 0);
        // The link points at a file equal to the scanned one, so following it would find matching
        // content.
        ASSERT_EQ(symlink("target.bin", file.c_str()), 0);
        break;
    case Tamper::FolderInItsPlace:
        ASSERT_EQ(unlink(file.c_str()), 0);
        ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
        break;
    case Tamper::FifoInItsPlace:
        ASSERT_EQ(unlink(file.c_str()), 0);
        ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        break;
    }
    struct stat before { };
    // lstat records whatever now sits at the path, link, folder or fifo, so it can be compared
    // after the action.
    const bool existed = lstat(file.c_str(), &before) == 0;

    FileActionResult r;
    switch (action) {
    case Action::Delete:
        r = DeleteFilePermanently(file, scanned);
        break;
    case Action::Recycle:
        r = RecycleFile(file, scanned);
        break;
    case Action::Move:
        r = MoveFileToFolder(file, Path("dest"), scanned);
        break;
    }

    EXPECT_FALSE(r.Ok());
    EXPECT_TRUE(r.Changed);
    // A missing path reports ENOENT, anything else at the path reports ESTALE, and Changed is set
    // in both cases.
    EXPECT_EQ(r.Error, tamper == Tamper::Vanished ? ENOENT : ESTALE);
    EXPECT_NE(r.Message.find(file), std::string::npos) << r.Message;
    struct stat after { };
    EXPECT_EQ(lstat(file.c_str(), &after) == 0, existed);
    if (existed) {
        // Same inode and mode show the object at the path was neither removed nor replaced.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    // Neither the move destination nor the trash may have received anything.
    EXPECT_TRUE(ListFolder(Path("dest")).empty());
    if (PathExists(Path("xdg/Trash/files"))) {
        EXPECT_TRUE(ListFolder(Path("xdg/Trash/files")).empty());
        EXPECT_TRUE(ListFolder(Path("xdg/Trash/info")).empty());
    }
    if (tamper == Tamper::SymlinkInItsPlace) {
        EXPECT_TRUE(PathExists(Path("src/target.bin")));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryAction, VerifyBeforeActionTest,
    ::testing::Combine(::testing::Values(Action::Delete, Action::Recycle, Action::Move),
        ::testing::Values(Tamper::Vanished, Tamper::ReplacedBySameSizeFile, Tamper::Grown, Tamper::Shrunk,
            Tamper::SymlinkInItsPlace, Tamper::FolderInItsPlace, Tamper::FifoInItsPlace)),
    Name);

TEST_F(ActionsTest, ARecordWithoutIdentityIsNeverActedOn)
{
    const std::string file = MakeFile("a.bin", 100);
    FileExpectation unknown;
    unknown.Size = 100;
    // An expectation holding only a size and no file index must be refused, not taken as a match.
    const FileActionResult r = DeleteFilePermanently(file, unknown);
    EXPECT_TRUE(r.Changed);
    EXPECT_TRUE(PathExists(file));
}

} // namespace
