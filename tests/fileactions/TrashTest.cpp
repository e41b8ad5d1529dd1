/*
 * Tests recycling into a trash laid out as files/ plus info/, where each trashed file gets a
 * .trashinfo entry recording its original path and deletion time. Home-trash cases point
 * XDG_DATA_HOME into the test folder and fix the clock, so paths and the DeletionDate line are
 * exact. Name collisions, long names, relative paths and the XDG_DATA_HOME fallback rules are
 * checked. A parameterized set mounts a tmpfs in a private namespace to check which trash on that
 * mount is chosen, or that the recycle fails. It also checks that the home trash is never used for
 * such a file.
 */
#include "ActionsFixture.h"

#include "Clock.h"
#include "IoErrors.h"
#include "PathText.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat so a link reports its own mode. Prints the permission bits, sticky bit included, as
// four octal digits (01777 gives 1777), or missing when the path is absent.
std::string ModeOf(const std::string& path)
{
    struct stat st { };
    if (lstat(path.c_str(), &st) != 0)
        return "missing";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return buf;
}

class TrashTest : public ActionsTest {
protected:
    void SetUp() override
    {
        // The fixed time is written to DeletionDate to the second; its 250 milliseconds do not
        // appear.
        FClock.SetNow(LocalTime {2024, 3, 5, 7, 8, 9, 250});
        // The home trash becomes Path(xdg/data)/Trash inside the test folder; the final 1
        // overwrites any value already set.
        setenv("XDG_DATA_HOME", Path("xdg/data").c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }
    std::string Trash(const std::string& rel = "") const { return Path("xdg/data/Trash") + rel; }

    ManualClock FClock;
    ScopedClock FUseClock {FClock};
};

TEST_F(TrashTest, AFileGoesToTheHomeTrashWithItsInfoEntry)
{
    const std::string name = "my file%\xff.txt";
    const std::string file = MakeFile("src/" + name, 300, 4);
    const FileActionResult r = RecycleFile(file, ExpectationOf(file));
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.NewPath, Trash("/files/" + name));
    EXPECT_FALSE(PathExists(file));
    EXPECT_EQ(ReadWholeFile(Trash("/files/" + name)), PatternBytes(300, 4));
    // Path= is percent-encoded byte by byte: the space, the percent sign and the 0xff byte become
    // %20, %25 and %FF, while the files/ entry keeps the raw name.
    EXPECT_EQ(ReadWholeFile(Trash("/info/" + name + ".trashinfo")),
        "[Trash Info]\nPath=" + FDir.Path() + "/src/my%20file%25%FF.txt\nDeletionDate=2024-03-05T07:08:09\n");
    // The data home did not exist: it is made, private, rather than anything else being used.
    EXPECT_EQ(ModeOf(Trash()), "0700");
    EXPECT_EQ(ModeOf(Trash("/files")), "0700");
    EXPECT_EQ(ModeOf(Trash("/info")), "0700");
}

TEST_F(TrashTest, TheSameNameTwiceGetsANumberedEntry)
{
    for (int i = 0; i < 3; ++i) {
        const std::string file = MakeFile("d" + std::to_string(i) + "/a.txt", 10, static_cast<uint32_t>(i));
        ASSERT_TRUE(RecycleFile(file, ExpectationOf(file)));
    }
    // The second and third a.txt get .2 and .3 before the extension, and each info entry follows
    // its file's name.
    EXPECT_EQ(ListFolder(Trash("/files")), (std::vector<std::string> {"a.2.txt", "a.3.txt", "a.txt"}));
    EXPECT_EQ(ListFolder(Trash("/info")),
        (std::vector<std::string> {"a.2.txt.trashinfo", "a.3.txt.trashinfo", "a.txt.trashinfo"}));
    EXPECT_NE(
        ReadWholeFile(Trash("/info/a.3.txt.trashinfo")).find("Path=" + FDir.Path() + "/d2/a.txt\n"), std::string::npos);
    // The third file, written with seed 2 in d2, is the one stored as a.3.txt.
    EXPECT_EQ(ReadWholeFile(Trash("/files/a.3.txt")), PatternBytes(10, 2));
}

TEST_F(TrashTest, ALongNameIsShortenedSoItsInfoFileFits)
{
    // 240 x characters plus .txt; the check is only that the info entry's name stays within the
    // 255-byte limit for one path component.
    const std::string name = std::string(240, 'x') + ".txt";
    const std::string file = MakeFile(name, 10);
    const FileActionResult r = RecycleFile(file, ExpectationOf(file));
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_FALSE(PathExists(file));
    ASSERT_EQ(ListFolder(Trash("/info")).size(), 1u);
    EXPECT_LE(ListFolder(Trash("/info"))[0].size(), 255u);
}

TEST_F(TrashTest, ARelativePathIsRecordedAsAbsolute)
{
    MakeFile("rel/a.txt");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(Path("rel").c_str()), 0);
    // Both the recycle and the expectation see only the bare relative name a.txt.
    const FileActionResult r = RecycleFile("a.txt", ExpectationOf("a.txt"));
    // The working folder is restored before any assertion that could end the test early.
    ASSERT_EQ(chdir(old), 0);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_NE(
        ReadWholeFile(Trash("/info/a.txt.trashinfo")).find("Path=" + FDir.Path() + "/rel/a.txt\n"), std::string::npos);
}

TEST_F(TrashTest, HomeTrashFollowsXdgDataHomeOnlyWhenItIsAbsolute)
{
    const char* home = std::getenv("HOME");
    // HOME is saved and later put back, and set to a fixed value meanwhile so the fallback path
    // can be compared exactly.
    const std::string oldHome = home ? home : "";
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(HomeTrashFolder(), Trash());
    setenv("XDG_DATA_HOME", "relative/data", 1);
    // A relative or an empty XDG_DATA_HOME is ignored, and the trash falls back to
    // HOME/.local/share/Trash.
    EXPECT_EQ(HomeTrashFolder(), "/home/someone/.local/share/Trash");
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(HomeTrashFolder(), "/home/someone/.local/share/Trash");
    if (home)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
}

// A file on another file system goes to that file system's own trash, never into the home
// trash by copying. The other file system is a tmpfs mounted in a private mount namespace.
enum class TopSetup {
    Nothing,
    StickySharedTrash,
    SharedTrashWithoutStickyBit,
    SharedTrashIsALink,
    SharedTrashUserEntryIsAFile,
    PrivateTrashNameIsAFile,
    PrivateTrashOwnedBySomeoneElse,
    ReadOnlyMount,
};

// One mount setup with its printable name and expected landing path; $uid in the path is replaced
// by the effective uid before comparing.
struct TopCase {
    TopSetup setup;
    const char* name;
    // Where the file lands, relative to the mount ("" when the recycle must fail).
    const char* landing;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const TopCase& c, std::ostream* os) { *os << c.name; }

class TopTrashTest : public TrashTest, public ::testing::WithParamInterface<TopCase> { };

TEST_P(TopTrashTest, PutsTheFileInTheTrashOfItsOwnMountOrLeavesIt)
{
    const TopCase c = GetParam();
    const std::string mnt = Path("mnt");
    const std::string uid = std::to_string(geteuid());
    std::string out;
    const ChildRun run = RunWithPrivateMounts(
        [&] {
            if (std::string e = MountTmpfs(mnt, "size=16m,mode=0755"); !e.empty())
                return e;
            WriteFile(mnt + "/sub/a.txt", PatternBytes(500, 8));
            switch (c.setup) {
            case TopSetup::Nothing:
                break;
            case TopSetup::StickySharedTrash:
                MakeDirs(mnt + "/.Trash");
                // The sticky bit in 01777 makes the shared .Trash usable; the 0777 case without it
                // must be passed over for .Trash-$uid.
                chmod((mnt + "/.Trash").c_str(), 01777);
                break;
            case TopSetup::SharedTrashWithoutStickyBit:
                MakeDirs(mnt + "/.Trash");
                chmod((mnt + "/.Trash").c_str(), 0777);
                break;
            case TopSetup::SharedTrashIsALink:
                MakeDirs(mnt + "/elsewhere");
                chmod((mnt + "/elsewhere").c_str(), 01777);
                // A .Trash that is only a link to a sticky folder must not be used; the expected
                // landing is the private .Trash-$uid.
                if (symlink("elsewhere", (mnt + "/.Trash").c_str()) != 0)
                    return std::string("symlink failed");
                break;
            case TopSetup::SharedTrashUserEntryIsAFile:
                MakeDirs(mnt + "/.Trash");
                chmod((mnt + "/.Trash").c_str(), 01777);
                WriteFile(mnt + "/.Trash/" + uid, "not a folder");
                break;
            case TopSetup::PrivateTrashNameIsAFile:
                WriteFile(mnt + "/.Trash-" + uid, "not a folder");
                break;
            case TopSetup::PrivateTrashOwnedBySomeoneElse:
                MakeDirs(mnt + "/.Trash-" + uid);
                // Hands the private trash to another owner id, which the recycle must refuse
                // rather than use.
                if (chown((mnt + "/.Trash-" + uid).c_str(), 65534, 65534) != 0)
                    return std::string("chown failed");
                break;
            case TopSetup::ReadOnlyMount:
                if (std::string e = RemountReadOnly(mnt); !e.empty())
                    return e;
                break;
            }
            const FileActionResult r = RecycleFile(mnt + "/sub/a.txt", ExpectationOf(mnt + "/sub/a.txt"));
            std::string s;
            if (!r) {
                s = "failed, file " + std::string(PathExists(mnt + "/sub/a.txt") ? "stays" : "gone");
            } else {
                // NewPath is trash/files/a.txt, so two parent steps give the trash folder whose
                // mode is checked.
                const std::string trash = ParentFolder(ParentFolder(r.NewPath));
                s = r.NewPath.substr(mnt.size() + 1) + " mode=" + ModeOf(trash) +
                    " content=" + (ReadWholeFile(r.NewPath) == PatternBytes(500, 8) ? "ok" : "bad") +
                    " info=" + ReadWholeFile(trash + "/info/a.txt.trashinfo");
            }
            // Any entry in the home trash means the file was copied there instead of staying on
            // its own mount.
            if (PathExists(Trash("/files")) && !ListFolder(Trash("/files")).empty())
                s += " HOME TRASH USED";
            return s;
        },
        out);
    REQUIRE_NAMESPACE_RUN(run, out);
    std::string landing = c.landing;
    // $uid is swapped for the same effective uid the setup used in the .Trash-<uid> names.
    if (const size_t p = landing.find("$uid"); p != std::string::npos)
        landing.replace(p, 4, uid);
    if (landing.empty()) {
        EXPECT_EQ(out, "failed, file stays");
    } else {
        // On a mount's trash, Path= is relative to the mount top (sub/a.txt), and the trash folder
        // must be 0700.
        EXPECT_EQ(out,
            landing + " mode=0700 content=ok info=[Trash Info]\nPath=sub/a.txt\nDeletionDate=2024-03-05T07:08:09\n");
    }
}

// Every odd shared-trash setup falls back to .Trash-$uid; an unusable .Trash-$uid or a read-only
// mount makes the recycle fail, with the file in place.
INSTANTIATE_TEST_SUITE_P(Mounts, TopTrashTest,
    ::testing::Values(TopCase {TopSetup::Nothing, "Nothing", ".Trash-$uid/files/a.txt"},
        TopCase {TopSetup::StickySharedTrash, "StickySharedTrash", ".Trash/$uid/files/a.txt"},
        TopCase {TopSetup::SharedTrashWithoutStickyBit, "SharedTrashWithoutStickyBit", ".Trash-$uid/files/a.txt"},
        TopCase {TopSetup::SharedTrashIsALink, "SharedTrashIsALink", ".Trash-$uid/files/a.txt"},
        TopCase {TopSetup::SharedTrashUserEntryIsAFile, "SharedTrashUserEntryIsAFile", ".Trash-$uid/files/a.txt"},
        TopCase {TopSetup::PrivateTrashNameIsAFile, "PrivateTrashNameIsAFile", ""},
        TopCase {TopSetup::PrivateTrashOwnedBySomeoneElse, "PrivateTrashOwnedBySomeoneElse", ""},
        TopCase {TopSetup::ReadOnlyMount, "ReadOnlyMount", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
