// The data folder as a real start of the program decides it: the helper executable runs from a
// folder of its own, as this user or as an unprivileged one.
#include "SupportTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {
class ExeFolderProcess : public testing::Test {
protected:
    TempDir FTmp;
    std::string FApp;
    std::string FExe;

    void SetUp() override
    {
        // Other users must be able to reach the copy and write the per-user folder.
        ::chmod(FTmp.Path().c_str(), 0755);
        FApp = FTmp / "app";
        MakeDirs(FApp);
        ::chmod(FApp.c_str(), 0755);
        FExe = FApp + "/tw.helper.exe";
        CopyExecutable(TS_SUPPORT_HELPER, FExe);
        MakeDirs(FTmp / "xdg");
        ::chmod((FTmp / "xdg").c_str(), 0777);
    }

    std::map<std::string, std::string> Run(
        const std::vector<std::string>& prefix, const std::map<std::string, std::optional<std::string>>& env)
    {
        std::vector<std::string> argv = prefix;
        argv.push_back(FExe);
        argv.push_back("datafolder");
        ChildProcess child(argv, EnvWith(env));
        EXPECT_TRUE(child.Started());
        auto fields = ReadFields(child, "fallback");
        EXPECT_EQ(child.Wait(), 0);
        return fields;
    }

    // The executable's folder becomes unwritable for the helper: it runs as another user when
    // we are root, and the folder loses its write bits otherwise.
    std::optional<std::vector<std::string>> LockOutOfAppFolder()
    {
        auto prefix = UnprivilegedPrefix();
        if (prefix && prefix->empty())
            ::chmod(FApp.c_str(), 0555);
        return prefix;
    }
};

TEST_F(ExeFolderProcess, WritableProgramFolderHoldsTheDataAndKeepsNoProbeFile)
{
    auto fields = Run({}, {{"XDG_DATA_HOME", FTmp / "xdg"}});
    EXPECT_EQ(fields["data"], FApp + "/");
    EXPECT_EQ(fields["exe"], FApp + "/");
    EXPECT_EQ(fields["ini"], FApp + "/tw.helper.ini");
    EXPECT_EQ(fields["fallback"], "0");
    EXPECT_EQ(ListNames(FApp), std::vector<std::string> {"tw.helper.exe"});
}

TEST_F(ExeFolderProcess, UnwritableProgramFolderFallsBackToXdgDataHome)
{
    const auto prefix = LockOutOfAppFolder();
    if (!prefix)
        GTEST_SKIP() << "cannot run a process as an unprivileged user here";
    auto fields = Run(*prefix, {{"XDG_DATA_HOME", FTmp / "xdg"}, {"HOME", FTmp / "home"}});
    EXPECT_EQ(fields["data"], FTmp / "xdg/tw.helper/");
    EXPECT_EQ(fields["ini"], FTmp / "xdg/tw.helper/tw.helper.ini");
    EXPECT_EQ(fields["fallback"], "1");
    struct stat st { };
    ASSERT_EQ(::stat((FTmp / "xdg/tw.helper").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ListNames(FApp), std::vector<std::string> {"tw.helper.exe"});
    EXPECT_TRUE(ListNames(FTmp / "xdg/tw.helper").empty());
}

TEST_F(ExeFolderProcess, WithoutUsableXdgDataHomeAndHomeTheAccountsHomeIsUsed)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs a second account whose home this test may not change";
    const auto prefix = LockOutOfAppFolder();
    if (!prefix)
        GTEST_SKIP() << "cannot run a process as an unprivileged user here";
    const passwd* pw = ::getpwuid(65534);
    const std::string home = (pw && pw->pw_dir && pw->pw_dir[0] == '/') ? pw->pw_dir : "";
    if (home.empty() || home == "/" || ::access(home.c_str(), F_OK) == 0)
        GTEST_SKIP() << "user 65534 has an existing home here; the test would write into it";
    using Env = std::map<std::string, std::optional<std::string>>;
    for (const Env& env : {Env {{"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}},
             Env {{"XDG_DATA_HOME", ""}, {"HOME", ""}}, Env {{"XDG_DATA_HOME", "rel"}, {"HOME", "rel"}}}) {
        SCOPED_TRACE(env.at("HOME").value_or("(unset)"));
        auto fields = Run(*prefix, env);
        EXPECT_EQ(fields["data"], home + "/.local/share/tw.helper/");
        EXPECT_EQ(fields["fallback"], "1");
    }
}
} // namespace
