/*
 * Checks how the data folder is chosen and made. IsFolderWritable must answer for a folder while
 * leaving its listing as it found it. GetFallbackDataFolder builds a per-user folder from
 * XDG_DATA_HOME or HOME and the executable's base name, and creates it. GetDataFolder uses the
 * executable's folder when that folder is writable and is not a system program folder, and
 * otherwise uses the fallback. Because the choice is kept once made, every test that sets the
 * executable path resets the caches before and after through SupportCaches. Read-only cases depend
 * on FrozenFolder and are skipped where it cannot make a folder read-only.
 */
#include "DataFolder.h"
#include "SupportTestUtil.h"
#include "TestUtil.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Since stat follows links, this is true for an existing folder or a link to one, and false for
// anything missing.
bool IsDir(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The rfind at position 0 is a prefix test, so this flags any entry whose name begins with the
// probe's ~tswtest stem, whatever ending it has.
bool HasProbeLeftovers(const std::string& folder)
{
    const auto names = ListNames(folder);
    return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.rfind("~tswtest", 0) == 0; });
}

// Resetting around each test keeps a data folder or executable path decided by one test from being
// reused by the next.
class SupportCaches : public testing::Test {
protected:
    TempDir FTmp;
    void SetUp() override { ResetCachesForTesting(); }
    void TearDown() override { ResetCachesForTesting(); }
};

enum class Probe { Existing, ExistingNoSlash, MissingNested, StaleProbeFile, ProbeNameIsAFolder, PlainFile };

struct ProbeCase {
    const char* Name;
    Probe Kind;
    bool Writable;
};

class WriteProbe : public testing::TestWithParam<ProbeCase> {
protected:
    TempDir FTmp;
};

TEST_P(WriteProbe, AnswersAndLeavesNothingOfItsOwnBehind)
{
    // The name carries a byte outside ASCII, so the probe is also exercised on such names, and the
    // trailing slash is the usual form of a folder path.
    std::string folder = FTmp / "f\xff/";
    // watch is the folder whose listing must come out unchanged; for PlainFile it is the parent,
    // since the path itself is a file.
    std::string watch = folder;
    switch (GetParam().Kind) {
    case Probe::Existing:
        MakeDirs(folder);
        break;
    case Probe::ExistingNoSlash:
        MakeDirs(folder);
        folder.pop_back();
        break;
    case Probe::MissingNested:
        // Neither a nor its children exist yet. The probe must create the whole chain, and the
        // listing of c taken before it existed is compared with the one after.
        folder = watch = FTmp / "a/b/c/";
        break;
    case Probe::StaleProbeFile:
        // The probe's own name is already taken by a file the probe did not make. The answer must
        // still be true, and that file's content must survive, as checked below.
        WriteFile(folder + "~tswtest.tmp", "someone else's");
        break;
    case Probe::ProbeNameIsAFolder:
        // A folder sits under the probe's name, yet the answer must still be true, so the taken
        // name alone does not make the folder look unwritable.
        MakeDirs(folder + "~tswtest.tmp");
        break;
    case Probe::PlainFile:
        WriteFile(FTmp / "plain", "x");
        // A path below a regular file can never be a folder, so the answer is false and nothing
        // may appear beside plain.
        folder = FTmp / "plain/";
        watch = FTmp.Path();
        break;
    }
    const auto before = ListNames(watch);

    EXPECT_EQ(IsFolderWritable(folder), GetParam().Writable);

    // Both lists are sorted, so the comparison ignores the order in which entries were listed.
    auto after = ListNames(watch);
    auto expected = before;
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
    if (GetParam().Kind == Probe::StaleProbeFile) {
        EXPECT_EQ(ReadWholeFile(folder + "~tswtest.tmp"), "someone else's");
    }
    if (GetParam().Kind == Probe::MissingNested) {
        // A true answer for a missing folder also leaves that folder and its parents in place.
        EXPECT_TRUE(IsDir(folder));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, WriteProbe,
    testing::Values(ProbeCase {"ExistingFolder", Probe::Existing, true},
        ProbeCase {"WithoutTrailingSlash", Probe::ExistingNoSlash, true},
        ProbeCase {"MissingFolderIsCreatedWithItsParents", Probe::MissingNested, true},
        ProbeCase {"StaleProbeFileOfAnotherProcess", Probe::StaleProbeFile, true},
        ProbeCase {"ProbeNameTakenByAFolder", Probe::ProbeNameIsAFolder, true},
        ProbeCase {"PathIsAFile", Probe::PlainFile, false}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.Name); });

// ro/sub is made before freezing, so the test refuses both an existing child and a missing nested
// path, and the refused creation must leave neither new nor any probe file.
TEST(WriteProbeReadOnly, ReadOnlyFolderAndAMissingFolderInsideItAreNotWritable)
{
    TempDir tmp;
    FrozenFolder ro(tmp / "ro");
    if (!ro.Available())
        GTEST_SKIP() << "no way to make a read-only folder here";
    MakeDirs(tmp / "ro/sub");
    ASSERT_TRUE(ro.Freeze());
    EXPECT_FALSE(IsFolderWritable(tmp / "ro/"));
    EXPECT_FALSE(IsFolderWritable(tmp / "ro/sub"));
    EXPECT_FALSE(IsFolderWritable(tmp / "ro/new/deeper/"));
    EXPECT_FALSE(IsDir(tmp / "ro/new"));
    EXPECT_FALSE(HasProbeLeftovers(tmp / "ro"));
}

struct FallbackCase {
    const char* Name;
    const char* XdgDataHome; // "@" stands for the temporary folder
    const char* Home;
    const char* Expected;
};

// A null text stays empty, so the caller tells an unset variable from an empty one by the pointer.
// Only a leading @ is replaced: with tmp /t, "@/xdg" gives /t/xdg.
std::string Expand(const char* text, const std::string& tmp)
{
    if (!text)
        return {};
    std::string s = text;
    if (!s.empty() && s[0] == '@')
        s = tmp + s.substr(1);
    return s;
}

class FallbackFolder : public SupportCaches, public testing::WithParamInterface<FallbackCase> { };

TEST_P(FallbackFolder, FollowsTheEnvironmentAndIsCreated)
{
    const std::string xdg = Expand(GetParam().XdgDataHome, FTmp.Path());
    const std::string home = Expand(GetParam().Home, FTmp.Path());
    // A null parameter unsets XDG_DATA_HOME instead of setting it to empty, which keeps the Unset
    // and Empty cases apart.
    ScopedEnv xdgEnv("XDG_DATA_HOME", GetParam().XdgDataHome ? xdg.c_str() : nullptr);
    ScopedEnv homeEnv("HOME", home.c_str());
    // Dropping only the last extension gives my.tool, which names the folder under the data home.
    SetExePathForTesting(FTmp / "app/my.tool.exe");

    const std::string folder = GetFallbackDataFolder();
    EXPECT_EQ(folder, Expand(GetParam().Expected, FTmp.Path()));
    EXPECT_TRUE(IsDir(folder));
}

// A relative or empty XDG_DATA_HOME falls back to HOME/.local/share, and a trailing slash on
// either variable does not double the separator.
INSTANTIATE_TEST_SUITE_P(Environment, FallbackFolder,
    testing::Values(FallbackCase {"XdgDataHome", "@/xdg", "@/home", "@/xdg/my.tool/"},
        FallbackCase {"XdgDataHomeWithSlash", "@/xdg/", "@/home", "@/xdg/my.tool/"},
        FallbackCase {"RelativeXdgDataHomeIsIgnored", "rel/xdg", "@/home", "@/home/.local/share/my.tool/"},
        FallbackCase {"EmptyXdgDataHome", "", "@/home", "@/home/.local/share/my.tool/"},
        FallbackCase {"UnsetXdgDataHome", nullptr, "@/home", "@/home/.local/share/my.tool/"},
        FallbackCase {"HomeWithSlash", nullptr, "@/home/", "@/home/.local/share/my.tool/"},
        FallbackCase {"NonAsciiHome", nullptr, "@/h\xc3\xa9\xff", "@/h\xc3\xa9\xff/.local/share/my.tool/"}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.Name); });

// The executable's folder is writable, so it holds the data. Its empty listing shows that neither
// the probe nor building the shared path leaves a file there.
TEST_F(SupportCaches, WritableExecutableFolderHoldsTheData)
{
    MakeDirs(FTmp / "app");
    SetExePathForTesting(FTmp / "app/tool");
    EXPECT_EQ(GetDataFolder(), FTmp / "app/");
    EXPECT_FALSE(IsDataFolderFallback());
    EXPECT_EQ(GetSharedFilePath(".ini"), FTmp / "app/tool.ini");
    EXPECT_TRUE(ListNames(FTmp / "app").empty());
}

// The fallback folder is created, as the folder check shows, yet it stays empty, and so does the
// frozen executable folder.
TEST_F(SupportCaches, ReadOnlyExecutableFolderSendsTheDataToThePerUserFolder)
{
    FrozenFolder ro(FTmp / "ro");
    if (!ro.Available())
        GTEST_SKIP() << "no way to make a read-only folder here";
    ASSERT_TRUE(ro.Freeze());
    ScopedEnv xdg("XDG_DATA_HOME", (FTmp / "xdg").c_str());
    SetExePathForTesting(FTmp / "ro/my.tool.exe");

    EXPECT_EQ(GetDataFolder(), FTmp / "xdg/my.tool/");
    EXPECT_TRUE(IsDataFolderFallback());
    EXPECT_EQ(GetSharedFilePath(".ini"), FTmp / "xdg/my.tool/my.tool.ini");
    EXPECT_TRUE(IsDir(FTmp / "xdg/my.tool"));
    EXPECT_TRUE(ListNames(FTmp / "xdg/my.tool").empty());
    EXPECT_TRUE(ListNames(FTmp / "ro").empty());
}

// After the chosen folder is removed and XDG_DATA_HOME is set, the answer stays the first one and
// neither folder is created, so the decision holds until the caches are reset.
TEST_F(SupportCaches, DataFolderIsDecidedOnceEvenWhenItDisappears)
{
    MakeDirs(FTmp / "app");
    SetExePathForTesting(FTmp / "app/tool");
    const std::string first = GetDataFolder();
    RemoveTree(FTmp / "app");
    ScopedEnv xdg("XDG_DATA_HOME", (FTmp / "xdg").c_str());
    EXPECT_EQ(GetDataFolder(), first);
    EXPECT_FALSE(IsDir(FTmp / "app"));
    EXPECT_FALSE(IsDir(FTmp / "xdg"));
}

} // namespace

namespace {
// /usrdata/bin/ is not matched, so the check is not a bare string prefix test on /usr.
TEST(SystemProgramFolder, InstalledLocationsNeverHoldData)
{
    for (const char* f : {"/usr/bin/", "/usr/local/bin/", "/bin/", "/sbin/", "/opt/twinsift/bin/", "/snap/x/1/bin/"})
        EXPECT_TRUE(IsSystemProgramFolder(f)) << f;
    for (const char* f : {"/home/me/tools/", "/tmp/build/", "/usrdata/bin/", "/work/main/build/"})
        EXPECT_FALSE(IsSystemProgramFolder(f)) << f;
}

// Because /usr/bin is a system program folder, even a run as root, which could write there, gets
// the per-user folder.
TEST_F(SupportCaches, ProgramInstalledUnderUsrUsesThePerUserFolderEvenForRoot)
{
    ScopedEnv xdg("XDG_DATA_HOME", (FTmp / "xdg").c_str());
    SetExePathForTesting("/usr/bin/twinsift");
    EXPECT_EQ(GetDataFolder(), FTmp / "xdg/twinsift/");
    EXPECT_TRUE(IsDataFolderFallback());
}
} // namespace
