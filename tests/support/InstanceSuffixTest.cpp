// The instance test with real processes: copies of the helper executable take the instance lock
// as the program would at its start.
#include "DataFolder.h"
#include "InstanceLock.h"
#include "SupportTestUtil.h"
#include "TestUtil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {
// Each test installs a copy of the helper in its own bin folder and runs it with runtime and cache
// folders inside the test's temporary folder, so no lock reaches the user's own folders.
class Instances : public testing::Test {
protected:
    TempDir FTmp;
    std::string FExe;

    void SetUp() override
    {
        MakeDirs(FTmp / "run");
        FExe = Install(FTmp / "bin");
    }

    // The lock follows the executable's path, so a copy installed in another folder counts as
    // another program.
    std::string Install(const std::string& folder)
    {
        MakeDirs(folder);
        const std::string exe = folder + "/tw.helper.exe";
        CopyExecutable(TS_SUPPORT_HELPER, exe);
        return exe;
    }

    std::unique_ptr<ChildProcess> Start(const std::string& exe)
    {
        auto child = std::make_unique<ChildProcess>(std::vector<std::string> {exe, "instance"},
            // A lock that has to move elsewhere moves into the test's folder, not the real cache.
            EnvWith({{"XDG_RUNTIME_DIR", FTmp / "run"}, {"XDG_CACHE_HOME", FTmp / "cache"}}));
        EXPECT_TRUE(child->Started());
        return child;
    }

    // Starts an instance and reads what it decided; it keeps running until its input is closed.
    std::unique_ptr<ChildProcess> StartAndRead(const std::string& exe, std::map<std::string, std::string>& fields)
    {
        auto child = Start(exe);
        // Once the suffix is read the instance has decided, and it stays running, holding whatever
        // it took, until its input is closed.
        fields = ReadFields(*child, "suffix");
        return child;
    }

    std::string SuffixOfNewInstance(const std::string& exe)
    {
        std::map<std::string, std::string> fields;
        auto child = StartAndRead(exe, fields);
        child->CloseInput();
        EXPECT_EQ(child->Wait(), 0);
        // "(none)" marks a child that printed no suffix, which keeps it distinct from the empty
        // suffix of a first instance.
        return fields.count("suffix") ? fields["suffix"] : "(none)";
    }
};

TEST_F(Instances, SecondStartOfTheSameExecutableIsolatesSessionAndLogsButSharesSettings)
{
    std::map<std::string, std::string> first, second;
    auto a = StartAndRead(FExe, first);
    auto b = StartAndRead(FExe, second);
    // The second instance's suffix is an underscore and its pid, for example _4321. It goes into
    // the session file's name but not into the shared ini.
    const std::string pid = std::to_string(b->Pid());

    EXPECT_EQ(first["suffix"], "");
    EXPECT_EQ(first["session"], FTmp / "bin/tw.helper.dupsession");
    EXPECT_EQ(second["suffix"], "_" + pid);
    EXPECT_EQ(second["session"], FTmp / "bin/tw.helper_" + pid + ".dupsession");
    EXPECT_EQ(second["ini"], first["ini"]);
    EXPECT_EQ(first["ini"], FTmp / "bin/tw.helper.ini");
}

TEST_F(Instances, CopyAtAnotherPathIsAnotherProgram)
{
    std::map<std::string, std::string> first;
    auto a = StartAndRead(FExe, first);
    ASSERT_EQ(first["suffix"], "");
    // Two other paths, one differing only in letter case, each start as a first instance while the
    // first still runs, so the lock name is case sensitive.
    EXPECT_EQ(SuffixOfNewInstance(Install(FTmp / "other")), "");
    EXPECT_EQ(SuffixOfNewInstance(Install(FTmp / "Bin")), "");
}

TEST_F(Instances, LockIsReleasedWhenTheFirstProcessIsKilled)
{
    std::map<std::string, std::string> first;
    auto a = StartAndRead(FExe, first);
    ASSERT_EQ(first["suffix"], "");
    // A killed process gets no chance to clean up, so the next start can only be first if the lock
    // ends with the process.
    a->Kill();
    a->Wait();
    EXPECT_EQ(SuffixOfNewInstance(FExe), "");
}

TEST_F(Instances, SecondKeepsItsSuffixAndItsLockAfterTheFirstEnds)
{
    std::map<std::string, std::string> first, second;
    auto a = StartAndRead(FExe, first);
    auto b = StartAndRead(FExe, second);
    ASSERT_EQ(second["suffix"], "_" + std::to_string(b->Pid()));
    a->CloseInput();
    ASSERT_EQ(a->Wait(), 0);

    // "again" makes b report its suffix once more, and it must still be its own pid.
    b->WriteLine("again");
    EXPECT_EQ(b->ReadLine(), "suffix=_" + std::to_string(b->Pid()));
    // The second instance still runs, so a third start is not the only one either.
    EXPECT_NE(SuffixOfNewInstance(FExe), "");

    b->CloseInput();
    ASSERT_EQ(b->Wait(), 0);
    // With every instance ended, the next start is first again.
    EXPECT_EQ(SuffixOfNewInstance(FExe), "");
}

TEST_F(Instances, SimultaneousStartsYieldExactlyOneFirstInstance)
{
    // Sixteen starts race for the lock in each of five rounds. Exactly one must get the empty
    // suffix, and every other must get its own pid.
    constexpr int kStarts = 16;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (int i = 0; i < kStarts; ++i)
            children.push_back(Start(FExe));
        int firsts = 0;
        for (auto& child : children) {
            auto fields = ReadFields(*child, "suffix");
            ASSERT_TRUE(fields.count("suffix"));
            if (fields["suffix"].empty())
                ++firsts;
            else
                EXPECT_EQ(fields["suffix"], "_" + std::to_string(child->Pid()));
        }
        EXPECT_EQ(firsts, 1);
        for (auto& child : children) {
            child->CloseInput();
            EXPECT_EQ(child->Wait(), 0);
        }
    }
}

TEST_F(Instances, ExecutablePathTooLongForALockNameStillIsolates)
{
    std::string folder = FTmp / "deep";
    // The folder grows in 61-byte steps until it reaches at least 400 bytes, which is longer than
    // the 255-byte lock name checked below, so the name must be shortened.
    while (folder.size() < 400)
        folder += "/" + std::string(60, 'x');
    const std::string exe = Install(folder);
    std::map<std::string, std::string> first, second;
    auto a = StartAndRead(exe, first);
    auto b = StartAndRead(exe, second);
    EXPECT_EQ(first["suffix"], "");
    EXPECT_EQ(second["suffix"], "_" + std::to_string(b->Pid()));
    // The shortened lock name of the long path must not collide with the lock of FExe.
    EXPECT_EQ(SuffixOfNewInstance(FExe), "");
}

// As root, the test puts a lock file owned by another account in place and holds it. The start
// must not count that file as its own lock and still reports a first instance.
TEST_F(Instances, LockFileOfAnotherUserDoesNotDecide)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can put a file of another user in place";
    ScopedEnv runtime("XDG_RUNTIME_DIR", (FTmp / "run").c_str());
    const std::string lockPath = InstanceLockPath(FExe);
    WriteFile(lockPath, "");
    ASSERT_EQ(::chown(lockPath.c_str(), 65534, 65534), 0);
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(SuffixOfNewInstance(FExe), "");
    ::close(fd);
}

struct LockPathCase {
    const char* Name;
    const char* RuntimeDir; // "@" stands for an existing temporary folder
    bool InTmpWithUid;
};

class LockPath : public testing::TestWithParam<LockPathCase> {
protected:
    TempDir FTmp;
};

TEST_P(LockPath, LivesInTheRuntimeFolderOrInTmpWithTheUserId)
{
    // Null means unset, and "@" means the temporary folder.
    std::string runtime = GetParam().RuntimeDir ? GetParam().RuntimeDir : "";
    if (runtime == "@")
        runtime = FTmp.Path();
    ScopedEnv env("XDG_RUNTIME_DIR", GetParam().RuntimeDir ? runtime.c_str() : nullptr);
    const std::string name = "_opt_t_tool.exe_SingleInstanceMutex";
    // Unless the runtime folder exists, the lock goes to /tmp with the effective uid appended, for
    // example /tmp/_opt_t_tool.exe_SingleInstanceMutex-1000.
    const std::string expected =
        GetParam().InTmpWithUid ? "/tmp/" + name + "-" + std::to_string(::geteuid()) : FTmp.Path() + "/" + name;
    EXPECT_EQ(InstanceLockPath("/opt/t/tool.exe"), expected);
}

INSTANTIATE_TEST_SUITE_P(RuntimeFolders, LockPath,
    testing::Values(LockPathCase {"Existing", "@", false}, LockPathCase {"Unset", nullptr, true},
        LockPathCase {"Empty", "", true}, LockPathCase {"Relative", "run", true},
        LockPathCase {"Missing", "/nonexistent/run", true}),
    [](const testing::TestParamInfo<LockPathCase>& info) { return std::string(info.param.Name); });

TEST(LockPathNames, LongPathsThatDifferOnlyAtTheEndGetDistinctShortNames)
{
    TempDir tmp;
    ScopedEnv env("XDG_RUNTIME_DIR", tmp.Path().c_str());
    const std::string stem = "/" + std::string(300, 'a') + "/tool";
    const std::string one = InstanceLockPath(stem + "1");
    const std::string two = InstanceLockPath(stem + "2");
    EXPECT_NE(one, two);
    // Both paths are too long and differ only at their end, yet they get distinct names. Each name
    // is 255 bytes after the folder and slash, and the same path gives the same name again.
    EXPECT_EQ(one.size() - tmp.Path().size() - 1, 255u);
    EXPECT_EQ(one, InstanceLockPath(stem + "1"));
}
} // namespace
