// The program's own files on real file systems: rewrites of settings-like files, temporaries left
// by a killed save, log files, and the instance lock when its usual name is taken.
#include "DataFolder.h"
#include "FileWrite.h"
#include "InstanceLock.h"
#include "LogFiles.h"
#include "SupportTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The uid and gid given to files "of another user"; only root can chown to it.
constexpr uid_t kOther = 65534;

// Sorted so that comparisons do not depend on directory order.
std::vector<std::string> SortedNames(const std::string& folder)
{
    std::vector<std::string> names = ListNames(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// Returns "(no link)" when readlink fails, as for a regular file or a missing name. readlink does
// not add a NUL, so the returned length bounds the text.
std::string LinkText(const std::string& path)
{
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string("(no link)") : std::string(buf, static_cast<size_t>(n));
}

// Uses lstat so a link's own mode is never mistaken for its target's. Returns 0 for a missing
// name, and otherwise only the bits within 07777.
mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// umask is process-wide, so while this object lives it affects every file the test creates. The
// old mask is restored on destruction.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : FOld(::umask(mask)) { }
    ~ScopedUmask() { ::umask(FOld); }

private:
    mode_t FOld;
};

// ---- Rewrites of the program's own files ----

class Rewrite : public testing::Test {
protected:
    TempDir FTmp;
    // Joins a name onto the test's temporary folder.
    std::string Path(const std::string& name) const { return FTmp / name; }
};

// Existing files keep their exact mode, 0444 included, and new files from both writers come out as
// 0600 for every umask from 0 to 0777.
TEST_F(Rewrite, AnExistingFileKeepsItsModeANewOneIsPrivateWhateverTheUmask)
{
    for (const mode_t mode : {0600, 0640, 0644, 0444, 0660}) {
        SCOPED_TRACE(mode);
        const std::string path = Path("kept" + std::to_string(mode));
        WriteFile(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        // Under umask 0 a new file could take wider bits, so an unchanged mode shows it was
        // carried over from the old file.
        ScopedUmask mask(0);
        ASSERT_EQ(ReplaceFileContents(path, "new"), 0);
        EXPECT_EQ(ReadWholeFile(path), "new");
        EXPECT_EQ(ModeOf(path), mode);
    }
    for (const mode_t mask : {0, 022, 077, 0277, 0777}) {
        SCOPED_TRACE(mask);
        const std::string path = Path("new" + std::to_string(mask));
        ScopedUmask scoped(mask);
        ASSERT_EQ(ReplaceFileContents(path, "data"), 0);
        EXPECT_EQ(ModeOf(path), 0600u);
        ASSERT_EQ(CreateFileWithContents(path + ".created", "data"), 0);
        EXPECT_EQ(ModeOf(path + ".created"), 0600u);
    }
    // A mode passed as the third argument replaces 0600 for a new file.
    ASSERT_EQ(ReplaceFileContents(Path("log"), "data", 0640), 0);
    EXPECT_EQ(ModeOf(Path("log")), 0640u);
}

// After root rewrites a file owned by kOther, the owner, the group and mode 0640 must all be as
// they were.
TEST_F(Rewrite, RootRewritingAUsersFileLeavesItTheUsers)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can rewrite a file of another user";
    const std::string path = Path("users.ini");
    WriteFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(ReplaceFileContents(path, "new"), 0);
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_gid, kOther);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A link at the name: written through only between files of this user, and never replaced by a
// plain file.
struct LinkCase {
    const char* Name;
    const char* Link; // link text; "@" stands for the absolute path of "real"
    // The link itself is lchown'd to kOther.
    bool LinkOfOther;
    // The target other/real is chown'd to kOther.
    bool TargetOfOther;
    // 0 for success; otherwise the errno value ReplaceFileContents is expected to return.
    int Expected;
};

class RewriteThroughLink : public Rewrite, public testing::WithParamInterface<LinkCase> { };

TEST_P(RewriteThroughLink, WritesTheTargetOnlyBetweenFilesOfTheUser)
{
    const LinkCase& c = GetParam();
    if ((c.LinkOfOther || c.TargetOfOther) && !RunningAsRoot())
        GTEST_SKIP() << "only root can give files to another user";
    MakeDirs(Path("other"));
    WriteFile(Path("other/real"), "target");
    ASSERT_EQ(::chmod(Path("other/real").c_str(), 0640), 0);
    // other/chain is a link to a link and serves the LinkToALink case.
    ASSERT_EQ(::symlink("real", Path("other/chain").c_str()), 0);
    if (c.TargetOfOther) {
        ASSERT_EQ(::chown(Path("other/real").c_str(), kOther, kOther), 0);
    }
    // "@" becomes the absolute path of other/real; any other text is used as the link text as it
    // stands.
    const std::string link = std::string(c.Link) == "@" ? Path("other/real") : c.Link;
    const std::string path = Path("settings.ini");
    ASSERT_EQ(::symlink(link.c_str(), path.c_str()), 0);
    if (c.LinkOfOther) {
        ASSERT_EQ(::lchown(path.c_str(), kOther, kOther), 0);
    }

    // Own link to own file writes through (0). A target or link of another user gives EPERM, a
    // link whose target is itself a link gives ELOOP, and a dangling link gives ENOENT.
    EXPECT_EQ(ReplaceFileContents(path, "new"), c.Expected);

    // Whatever the result, settings.ini stays the same link, the target keeps mode 0640, and no
    // extra name appears in either folder.
    EXPECT_EQ(LinkText(path), link) << "the link stays a link";
    EXPECT_EQ(ReadWholeFile(Path("other/real")), c.Expected == 0 ? "new" : "target");
    EXPECT_EQ(ModeOf(Path("other/real")), 0640u);
    EXPECT_EQ(SortedNames(FTmp.Path()), (std::vector<std::string> {"other", "settings.ini"}));
    EXPECT_EQ(SortedNames(Path("other")), (std::vector<std::string> {"chain", "real"})) << "no temporary left";
}

INSTANTIATE_TEST_SUITE_P(Links, RewriteThroughLink,
    testing::Values(LinkCase {"RelativeLinkToOwnFile", "other/real", false, false, 0},
        LinkCase {"AbsoluteLinkToOwnFile", "@", false, false, 0},
        LinkCase {"LinkToAFileOfAnotherUser", "other/real", false, true, EPERM},
        LinkCase {"LinkOfAnotherUser", "other/real", true, false, EPERM},
        LinkCase {"LinkToALink", "other/chain", false, false, ELOOP},
        LinkCase {"DanglingLink", "other/missing", false, false, ENOENT}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.Name); });

TEST_F(Rewrite, SomethingOtherThanAFileIsRefusedNotReplaced)
{
    MakeDirs(Path("folder.ini"));
    ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    // A directory gives EISDIR and a FIFO gives EINVAL; neither is replaced, and no temporary is
    // left beside them.
    EXPECT_EQ(ReplaceFileContents(Path("folder.ini"), "x"), EISDIR);
    EXPECT_EQ(ReplaceFileContents(Path("fifo.ini"), "x"), EINVAL);
    struct stat st { };
    ASSERT_EQ(::lstat(Path("fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(SortedNames(FTmp.Path()), (std::vector<std::string> {"fifo.ini", "folder.ini"}));
    // Creating never replaces either, not even a dangling link.
    ASSERT_EQ(::symlink("nowhere", Path("link.ini").c_str()), 0);
    EXPECT_EQ(CreateFileWithContents(Path("link.ini"), "x"), EEXIST);
    EXPECT_EQ(LinkText(Path("link.ini")), "nowhere");
    // access returning -1 shows the dangling link was not followed to create its target.
    EXPECT_EQ(::access(Path("nowhere").c_str(), F_OK), -1);
}

// The rewrite runs in a child with its own mount namespace, so a 64 KiB tmpfs can be mounted
// without touching the host.
TEST_F(Rewrite, AFullFileSystemKeepsTheOldFileAndLeavesNoTemporary)
{
    const std::string mnt = Path("small");
    std::string out;
    const ChildRun run = RunWithPrivateMounts(
        [&] {
            MakeDirs(mnt);
            if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
                return std::string("cannot mount a tmpfs");
            WriteFile(mnt + "/s.ini", "old");
            // The content is 256 * 1024 bytes, four times the 64k size limit, so the new content
            // cannot be written in full.
            const int err = ReplaceFileContents(mnt + "/s.ini", std::string(256 * 1024, 'x'));
            std::string s = std::to_string(err) + " " + ReadWholeFile(mnt + "/s.ini");
            for (const std::string& n : ListNames(mnt))
                s += " " + n;
            return s;
        },
        out);
    // Unsupported leads to a skip; any result other than Ran fails and shows the child's output.
    if (run == ChildRun::Unsupported)
        GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN)";
    ASSERT_EQ(run, ChildRun::Ran) << out;
    // The expected text means: ENOSPC, the old content still in place, and s.ini as the only name
    // in the mount.
    EXPECT_EQ(out, std::to_string(ENOSPC) + " old s.ini");
}

// A portable copy of the program on a USB stick keeps its files on FAT, which has no modes, no
// hard links and (through FUSE) no renameat2 flags: saving there still works and leaves nothing.
TEST_F(Rewrite, OwnFilesCanBeSavedOnAFatVolume)
{
    // Uses the /usr/sbin copy when it is executable, and /sbin otherwise.
    const char* mkfs = ::access("/usr/sbin/mkfs.vfat", X_OK) == 0 ? "/usr/sbin/mkfs.vfat" : "/sbin/mkfs.vfat";
    if (::access("/dev/fuse", F_OK) != 0 || ::access("/usr/bin/fusefat", X_OK) != 0 || ::access(mkfs, X_OK) != 0)
        GTEST_SKIP() << "needs /dev/fuse and the Debian packages fusefat and dosfstools";
    const std::string image = Path("fat.img"), mnt = Path("fat");
    MakeDirs(mnt);
    // -C makes mkfs.vfat create the image file itself.
    ASSERT_EQ(RunShell(std::string(mkfs) + " -C '" + image + "' 4096 >/dev/null 2>&1"), 0);
    struct stat before {
    }, after {};
    ::stat(mnt.c_str(), &before);
    // Comparing st_dev before and after shows whether something was really mounted at mnt. If
    // nothing was, the test is skipped rather than writing to the plain folder.
    if (RunShell("/usr/bin/fusefat -o rw+ '" + image + "' '" + mnt + "' >/dev/null 2>&1") != 0 ||
        ::stat(mnt.c_str(), &after) != 0 || after.st_dev == before.st_dev)
        GTEST_SKIP() << "fusefat could not mount an image here";
    // Unmounts on every exit from the test body, falling back to a lazy umount2 when fusermount
    // fails.
    struct Unmount {
        std::string Mnt;
        ~Unmount()
        {
            if (RunShell("fusermount -u '" + Mnt + "' >/dev/null 2>&1") != 0)
                ::umount2(Mnt.c_str(), MNT_DETACH);
        }
    } unmount {mnt};

    // Two saves cover both creating the file and replacing an existing one on FAT.
    EXPECT_EQ(ReplaceFileContents(mnt + "/tw.ini", "first"), 0);
    EXPECT_EQ(ReplaceFileContents(mnt + "/tw.ini", "second"), 0);
    EXPECT_EQ(ReadWholeFile(mnt + "/tw.ini"), "second");
    EXPECT_EQ(CreateFileWithContents(mnt + "/tw.telegram.ini", "token"), 0);
    EXPECT_EQ(CreateFileWithContents(mnt + "/tw.telegram.ini", "other"), EEXIST);
    EXPECT_EQ(ReadWholeFile(mnt + "/tw.telegram.ini"), "token");
    // A leftover named like a killed save's temporary; exactly this one must be found and deleted.
    WriteFile(mnt + "/tw.ini.tmp-Ab3dEf9Z", "half");
    EXPECT_EQ(RemoveStaleTemporaries(mnt + "/tw.ini"), 1u);
    EXPECT_EQ(SortedNames(mnt), (std::vector<std::string> {"tw.ini", "tw.telegram.ini"}));
}

// ---- Temporaries left by a killed save ----

class StaleTemporaries : public Rewrite {
protected:
    // FTmp belongs to the base class, so it is already built when this initializer runs.
    std::string FTarget = FTmp / "tw.ini";
};

// Only a name made of the target name, ".tmp-" and exactly eight letters or digits is removed, and
// only when it is a regular file of this user that no process holds locked.
TEST_F(StaleTemporaries, OnlyUnheldRegularFilesOfTheUserWithTheExactNameGo)
{
    WriteFile(FTarget, "settings");
    WriteFile(FTmp / "victim", "victim");
    // Both names have eight letters or digits after "tw.ini.tmp-"; an all-digit suffix counts too.
    const std::vector<std::string> debris {"tw.ini.tmp-Ab3dEf9Z", "tw.ini.tmp-00000000"};
    for (const std::string& name : debris)
        WriteFile(FTmp / name, "half");
    // Each kept name breaks one rule: seven or nine characters, a '!', a different prefix, '_' for
    // '-', a link, a folder, a held lock, or (as root) another owner.
    std::vector<std::string> kept {"tw.ini", "victim", "tw.ini.tmp-Ab3dEf9", "tw.ini.tmp-Ab3dEf9Zq",
        "tw.ini.tmp-Ab3dEf9!", "tw.inix.tmp-Ab3dEf9Z", "xtw.ini.tmp-Ab3dEf9Z", "tw.ini.tmp_Ab3dEf9Z",
        "tw.ini.tmp-linkLink", "tw.ini.tmp-folder00", "tw.ini.tmp-heldHeld"};
    for (const char* name : {"tw.ini.tmp-Ab3dEf9", "tw.ini.tmp-Ab3dEf9Zq", "tw.ini.tmp-Ab3dEf9!",
             "tw.inix.tmp-Ab3dEf9Z", "xtw.ini.tmp-Ab3dEf9Z", "tw.ini.tmp_Ab3dEf9Z", "tw.ini.tmp-heldHeld"})
        WriteFile(FTmp / std::string(name), "other");
    // The link points at victim, whose content must survive, so removal must not follow the link.
    ASSERT_EQ(::symlink((FTmp / "victim").c_str(), (FTmp / "tw.ini.tmp-linkLink").c_str()), 0);
    MakeDirs(FTmp / "tw.ini.tmp-folder00");
    // Only root can chown to kOther, so the other-user case is added only then.
    if (RunningAsRoot()) {
        WriteFile(FTmp / "tw.ini.tmp-ofOther0", "other");
        ASSERT_EQ(::chown((FTmp / "tw.ini.tmp-ofOther0").c_str(), kOther, kOther), 0);
        kept.push_back("tw.ini.tmp-ofOther0");
    }
    // A save in progress in another process holds its temporary locked.
    ChildProcess holder({"flock", "-x", FTmp / "tw.ini.tmp-heldHeld", "-c", "echo held; cat"}, EnvWith({}));
    ASSERT_TRUE(holder.Started());
    // Reading "held" ensures flock has taken the exclusive lock before the sweep runs; cat then
    // keeps the process alive on its input.
    ASSERT_EQ(holder.ReadLine(), "held");

    // Returns how many files were removed, two here.
    EXPECT_EQ(RemoveStaleTemporaries(FTarget), debris.size());

    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(SortedNames(FTmp.Path()), kept);
    EXPECT_EQ(ReadWholeFile(FTmp / "victim"), "victim");
    EXPECT_EQ(ReadWholeFile(FTarget), "settings");
    // Closing the input ends cat, so flock exits and releases the lock.
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    // Once its writer is gone, the held one is debris too.
    EXPECT_EQ(RemoveStaleTemporaries(FTarget), 1u);
}

// A real save in another process is stopped in the middle of writing (it exceeds its file size
// limit, and its handler stops it): while it lives its temporary stays; once it is killed the
// temporary is removed and the old file is intact.
TEST_F(StaleTemporaries, ASaveStoppedHalfWayKeepsItsTemporaryUntilItsProcessDies)
{
    WriteFile(FTarget, "old settings");
    // StopHalfWay is expected to return the pid of a child stopped partway through the 1 MiB save,
    // and a value of 0 or less if the save finished.
    const pid_t pid = StopHalfWay([&] { ReplaceFileContents(FTarget, std::string(1 << 20, 's')); });
    ASSERT_GT(pid, 0) << "the save ended without being stopped";
    int status = 0;
    std::vector<std::string> names = SortedNames(FTmp.Path());
    // The two names are tw.ini and the temporary, which sorts second because it extends the name.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(IsTemporaryNameOf(names[1], "tw.ini")) << names[1];

    EXPECT_EQ(RemoveStaleTemporaries(FTarget), 0u) << "a living save keeps its temporary";
    EXPECT_EQ(SortedNames(FTmp.Path()), names);

    ::kill(pid, SIGKILL);
    // SIGKILL gives the save no chance to clean up, and waitpid reaps the child, so the next sweep
    // runs after the process is gone.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(RemoveStaleTemporaries(FTarget), 1u);
    EXPECT_EQ(SortedNames(FTmp.Path()), std::vector<std::string> {"tw.ini"});
    EXPECT_EQ(ReadWholeFile(FTarget), "old settings");
    // And the next save works as usual.
    EXPECT_EQ(ReplaceFileContents(FTarget, "new settings"), 0);
    EXPECT_EQ(ReadWholeFile(FTarget), "new settings");
}

// ---- Log files ----

class OwnLogs : public testing::Test {
protected:
    TempDir FTmp;
    std::string FData;
    std::optional<ScopedEnv> FRuntime;

    // No clock is installed here, so lines carry the real time; these tests look only at names,
    // links and modes.
    void SetUp() override
    {
        ResetCachesForTesting();
        FRuntime.emplace("XDG_RUNTIME_DIR", FTmp.Path().c_str());
        FData = FTmp / "data/";
        MakeDirs(FData);
        // The executable name has no extension here.
        SetExePathForTesting(FTmp / "app/tool");
        SetDataFolderForTesting(FData);
    }
    void TearDown() override { ResetCachesForTesting(); }

    // Calls each of the three writers once, producing three files in the data folder.
    void WriteEveryLog()
    {
        AppendErrorLog(FormatFatalErrorLine("a line"));
        PerfLog("a line");
        AppendDailyLog({"a line"});
    }

    // Every name in the data folder, sorted; in these tests only the logs live there.
    std::vector<std::string> LogNames() const
    {
        std::vector<std::string> names;
        for (const std::string& n : SortedNames(FData))
            names.push_back(n);
        return names;
    }
};

// Each log is first created normally and then replaced by a link to victim. On the second round
// victim must stay unchanged, and every link must stay a link rather than be replaced by a file.
TEST_F(OwnLogs, APlantedLinkNeverRedirectsALogLine)
{
    WriteEveryLog();
    const std::vector<std::string> logs = LogNames();
    ASSERT_EQ(logs.size(), 3u);
    WriteFile(FTmp / "victim", "precious");
    for (const std::string& name : logs) {
        // The log is deleted first because symlink fails on an existing name.
        ASSERT_EQ(::unlink((FData + name).c_str()), 0);
        ASSERT_EQ(::symlink((FTmp / "victim").c_str(), (FData + name).c_str()), 0);
    }
    // A dangling link must not create its target either.
    ASSERT_EQ(::unlink((FData + logs[0]).c_str()), 0);
    ASSERT_EQ(::symlink((FTmp / "created").c_str(), (FData + logs[0]).c_str()), 0);

    WriteEveryLog();

    EXPECT_EQ(ReadWholeFile(FTmp / "victim"), "precious");
    EXPECT_NE(::access((FTmp / "created").c_str(), F_OK), 0);
    for (const std::string& name : logs)
        EXPECT_NE(LinkText(FData + name), "(no link)") << name;
}

// Logs are deleted before each mask so every round creates them afresh, and even umask 0 must give
// 0600. After a chmod to 0640, appending must keep 0640 and still add the line.
TEST_F(OwnLogs, NewLogsArePrivateWhateverTheUmaskAndOldOnesKeepTheirMode)
{
    for (const mode_t mask : {0, 022, 0277}) {
        SCOPED_TRACE(mask);
        for (const std::string& name : LogNames())
            ::unlink((FData + name).c_str());
        ScopedUmask scoped(mask);
        WriteEveryLog();
        const std::vector<std::string> logs = LogNames();
        ASSERT_EQ(logs.size(), 3u);
        for (const std::string& name : logs)
            EXPECT_EQ(ModeOf(FData + name), 0600u) << name;
    }
    for (const std::string& name : LogNames())
        ::chmod((FData + name).c_str(), 0640);
    WriteEveryLog();
    for (const std::string& name : LogNames()) {
        EXPECT_EQ(ModeOf(FData + name), 0640u) << name;
        EXPECT_NE(ReadWholeFile(FData + name).find("a line"), std::string::npos);
    }
}

// ---- The instance lock when its usual name is taken ----

// Instances of a helper copy of the program run with no runtime folder, so that the lock would
// be in /tmp, where the test has put something else under the lock's name first.
struct PlantCase {
    const char* Name;
    // How the name in /tmp is taken.
    enum Kind { FileOfOther, LockedFileOfOther, Folder, LinkToOwnFile, Fifo, UnreadableFileOfRoot } What;
    bool RunAsOther; // the instances run as the unprivileged user
};

class TakenLockName : public testing::TestWithParam<PlantCase> {
protected:
    TempDir FTmp;
    std::string FExe;
    std::string FPlanted;
    std::vector<std::string> FPrefix;
    // 0 when the instances run as root and kOther when they run through the prefix; the folders
    // and planted items are given to this uid.
    uid_t FUser = 0;

    void SetUp() override
    {
        if (!RunningAsRoot())
            GTEST_SKIP() << "only root can put a file of another user in /tmp";
        if (GetParam().RunAsOther) {
            auto prefix = UnprivilegedPrefix();
            if (!prefix)
                GTEST_SKIP() << "cannot run a process as the unprivileged user here";
            FPrefix = *prefix;
            FUser = kOther;
        }
        // 0755 lets an unprivileged instance reach the copied executable and its folders.
        ASSERT_EQ(::chmod(FTmp.Path().c_str(), 0755), 0);
        MakeDirs(FTmp / "bin");
        FExe = FTmp / "bin/tw.helper";
        CopyExecutable(TS_SUPPORT_HELPER, FExe);
        // bin, cache and home are given to the user the instances run as, so that user owns the
        // folder the lock moves to.
        for (const char* folder : {"bin", "cache", "home"}) {
            MakeDirs(FTmp / folder);
            ASSERT_EQ(::chown((FTmp / folder).c_str(), FUser, FUser), 0);
        }
        // The name the lock would take in /tmp, built from PathToSafeName of the executable path,
        // "_SingleInstanceMutex-" and the uid.
        FPlanted = "/tmp/" + PathToSafeName(FExe) + "_SingleInstanceMutex-" + std::to_string(FUser);
    }

    // unlink fails on a folder and rmdir fails on everything else, so calling both removes any
    // kind of planted item.
    void TearDown() override
    {
        if (!FPlanted.empty()) {
            ::unlink(FPlanted.c_str());
            ::rmdir(FPlanted.c_str());
        }
    }

    // Runs one instance with XDG_RUNTIME_DIR and XDG_DATA_HOME unset and with cache and home
    // inside FTmp, then reads its fields up to "suffix". The caller ends the instance by closing
    // its input and waiting.
    std::unique_ptr<ChildProcess> Start(std::map<std::string, std::string>& fields)
    {
        std::vector<std::string> argv = FPrefix;
        argv.insert(argv.end(), {FExe, "instance"});
        auto child = std::make_unique<ChildProcess>(argv,
            EnvWith({{"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_CACHE_HOME", FTmp / "cache"}, {"HOME", FTmp / "home"},
                {"XDG_DATA_HOME", std::nullopt}}));
        EXPECT_TRUE(child->Started());
        fields = ReadFields(*child, "suffix");
        return child;
    }
};

TEST_P(TakenLockName, TheLockMovesToAFolderOfTheUserAndStillTellsInstancesApart)
{
    // The planter is whichever user is not running the instances: kOther for root instances, and
    // root for instances run as kOther.
    const uid_t planter = GetParam().RunAsOther ? 0 : kOther;
    switch (GetParam().What) {
    case PlantCase::FileOfOther:
    case PlantCase::LockedFileOfOther:
        WriteFile(FPlanted, "theirs");
        ASSERT_EQ(::chown(FPlanted.c_str(), planter, planter), 0);
        break;
    // Written by the root test process and set to 0600, so an instance run as kOther cannot read
    // it.
    case PlantCase::UnreadableFileOfRoot:
        WriteFile(FPlanted, "theirs");
        ASSERT_EQ(::chmod(FPlanted.c_str(), 0600), 0);
        break;
    case PlantCase::Folder:
        ASSERT_EQ(::mkdir(FPlanted.c_str(), 0700), 0);
        ASSERT_EQ(::chown(FPlanted.c_str(), FUser, FUser), 0);
        break;
    case PlantCase::LinkToOwnFile:
        WriteFile(FTmp / "home/own", "");
        ASSERT_EQ(::chown((FTmp / "home/own").c_str(), FUser, FUser), 0);
        ASSERT_EQ(::symlink((FTmp / "home/own").c_str(), FPlanted.c_str()), 0);
        ASSERT_EQ(::lchown(FPlanted.c_str(), FUser, FUser), 0);
        break;
    case PlantCase::Fifo:
        ASSERT_EQ(::mkfifo(FPlanted.c_str(), 0600), 0);
        ASSERT_EQ(::chown(FPlanted.c_str(), FUser, FUser), 0);
        break;
    }
    // The planted item's inode, mode and owner are recorded now so the end of the test can show it
    // was left alone.
    struct stat planted { };
    ASSERT_EQ(::lstat(FPlanted.c_str(), &planted), 0);
    int heldFd = -1;
    // In the locked case the test itself holds an exclusive flock on the planted file for the
    // whole run.
    if (GetParam().What == PlantCase::LockedFileOfOther) {
        heldFd = ::open(FPlanted.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
    }

    std::map<std::string, std::string> first, second, third;
    auto a = Start(first);
    auto b = Start(second);

    EXPECT_EQ(first["suffix"], "") << "the first instance";
    // The second instance's suffix is "_" followed by its own pid, for example "_4242" for pid
    // 4242, so the shared lock still tells the two instances apart.
    EXPECT_EQ(second["suffix"], "_" + std::to_string(b->Pid())) << "the second sees the first";
    EXPECT_EQ(first["lock"], second["lock"]);
    const std::string cache = FTmp / "cache/tw/"; // the base name drops the last extension
    // rfind(cache, 0) == 0 checks that the lock path starts with the cache folder.
    EXPECT_EQ(first["lock"].rfind(cache, 0), 0u) << first["lock"];
    struct stat lock { };
    ASSERT_EQ(::lstat(first["lock"].c_str(), &lock), 0);
    // The lock is a regular file owned by the user the instances run as.
    EXPECT_TRUE(S_ISREG(lock.st_mode));
    EXPECT_EQ(lock.st_uid, FUser);

    a->CloseInput();
    b->CloseInput();
    EXPECT_EQ(a->Wait(), 0);
    EXPECT_EQ(b->Wait(), 0);
    // After both are gone the next start is the first again.
    auto c = Start(third);
    EXPECT_EQ(third["suffix"], "");
    c->CloseInput();
    EXPECT_EQ(c->Wait(), 0);

    struct stat after { };
    ASSERT_EQ(::lstat(FPlanted.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, planted.st_ino) << "what was there is left alone";
    EXPECT_EQ(after.st_mode, planted.st_mode);
    EXPECT_EQ(after.st_uid, planted.st_uid);
    // Content can be compared only for a regular file; for the other kinds, the inode, mode and
    // owner checks are enough.
    if (S_ISREG(after.st_mode)) {
        EXPECT_EQ(ReadWholeFile(FPlanted), "theirs");
    }
    if (heldFd >= 0)
        ::close(heldFd);
}

// The last three cases run the instances as kOther, with root as the planter.
INSTANTIATE_TEST_SUITE_P(Plants, TakenLockName,
    testing::Values(PlantCase {"FileOfAnotherUser", PlantCase::FileOfOther, false},
        PlantCase {"LockedFileOfAnotherUser", PlantCase::LockedFileOfOther, false},
        PlantCase {"Folder", PlantCase::Folder, false}, PlantCase {"LinkToOwnFile", PlantCase::LinkToOwnFile, false},
        PlantCase {"Fifo", PlantCase::Fifo, false}, PlantCase {"FileOfRootSeenByAUser", PlantCase::FileOfOther, true},
        PlantCase {"UnreadableFileOfRootSeenByAUser", PlantCase::UnreadableFileOfRoot, true},
        PlantCase {"LinkSeenByAUser", PlantCase::LinkToOwnFile, true}),
    [](const testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.Name); });
} // namespace
