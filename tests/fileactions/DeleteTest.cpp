/*
 * Checks permanent deletion against real files. A file that still matches the expectation taken
 * from it is removed. Odd byte names and hard links behave as plain unlinks. Two refusals by the
 * system keep the file and carry the system's errno. The refusals run as a parameterized pair: one
 * inside a private mount namespace that hands its result back as a summary string, the other as
 * another user.
 */
#include "ActionsFixture.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST_F(ActionsTest, DeleteRemovesTheScannedFile)
{
    const std::string file = MakeFile("dir/a.bin");
    const FileActionResult r = DeleteFilePermanently(file, ExpectationOf(file));
    EXPECT_TRUE(r.Ok()) << r.Message;
    // Changed stays false because the file still matched the expectation recorded from it just
    // before the call.
    EXPECT_FALSE(r.Changed);
    EXPECT_FALSE(PathExists(file));
}

TEST_F(ActionsTest, DeleteWorksOnNamesThatAreNotUtf8)
{
    // The name holds bytes that are not valid UTF-8, plus tabs and a newline, so the path has to
    // reach the system as raw bytes for the delete to find it.
    const std::string file = MakeFile("dir/\xff\xfe name\twith\ttabs\n.bin");
    EXPECT_TRUE(DeleteFilePermanently(file, ExpectationOf(file)));
    EXPECT_FALSE(PathExists(file));
}

TEST_F(ActionsTest, DeleteOfAHardLinkLeavesTheOtherName)
{
    const std::string file = MakeFile("a.bin");
    // After the link both names share one inode, so removing one name must leave the data
    // reachable through b.bin.
    ASSERT_EQ(link(file.c_str(), Path("b.bin").c_str()), 0);
    EXPECT_TRUE(DeleteFilePermanently(file, ExpectationOf(file)));
    EXPECT_TRUE(PathExists(Path("b.bin")));
}

// A delete the system refuses: the file stays, the failure names the reason. Root ignores
// permission bits, so one case uses a read-only mount and the other drops to user nobody.
enum class Refusal { ReadOnlyMount, FolderNotWritableForTheUser };

class RefusedDeleteTest : public ActionsTest, public ::testing::WithParamInterface<Refusal> { };

TEST_P(RefusedDeleteTest, KeepsTheFileAndReportsTheSystemError)
{
    std::string out;
    if (GetParam() == Refusal::ReadOnlyMount) {
        const std::string mnt = Path("mnt");
        const ChildRun run = RunWithPrivateMounts(
            [&] {
                if (std::string e = MountTmpfs(mnt); !e.empty())
                    return e;
                WriteFile(mnt + "/dir/a.bin", PatternBytes(300, 3));
                // The expectation is taken before the remount, so that only the delete, not the
                // setup, meets the read-only file system.
                const FileExpectation exp = ExpectationOf(mnt + "/dir/a.bin");
                if (std::string e = RemountReadOnly(mnt); !e.empty())
                    return e;
                const FileActionResult r = DeleteFilePermanently(mnt + "/dir/a.bin", exp);
                // The outcome is flattened into one string because it is only compared, through
                // out, after the run returns.
                return std::string(r.Ok() ? "deleted" : "failed") + (r.Changed ? " changed" : "") +
                    " errno=" + std::to_string(r.Error) + " exists=" + (PathExists(mnt + "/dir/a.bin") ? "1" : "0");
            },
            out);
        REQUIRE_NAMESPACE_RUN(run, out);
        EXPECT_EQ(out, "failed errno=" + std::to_string(EROFS) + " exists=1");
    } else {
        if (!RunningAsRoot())
            GTEST_SKIP() << "needs root to hand the folder to another user";
        const std::string file = MakeFile("dir/a.bin");
        // 0755 lets the other user reach the file through both folders but not write to dir, so
        // the unlink fails with EACCES rather than ENOENT.
        ASSERT_EQ(chmod(FDir.Path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(Path("dir").c_str(), 0755), 0);
        const FileExpectation exp = ExpectationOf(file);
        ASSERT_TRUE(RunAsNobody(
            [&] {
                const FileActionResult r = DeleteFilePermanently(file, exp);
                return std::string(r.Ok() ? "deleted" : "failed") + (r.Changed ? " changed" : "") +
                    " errno=" + std::to_string(r.Error) + " message=" + (r.Message.empty() ? "none" : "some");
            },
            out));
        EXPECT_EQ(out, "failed errno=" + std::to_string(EACCES) + " message=some");
        EXPECT_TRUE(PathExists(file));
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedDeleteTest,
    ::testing::Values(Refusal::ReadOnlyMount, Refusal::FolderNotWritableForTheUser), [](const auto& info) {
        return info.param == Refusal::ReadOnlyMount ? "ReadOnlyMount" : "FolderNotWritableForTheUser";
    });

} // namespace
