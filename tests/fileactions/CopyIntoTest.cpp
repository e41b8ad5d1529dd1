// Copying a file into a folder of another file system, on real file systems: the temporary
// folder, a tmpfs, a FAT volume through FUSE, and full or tiny ones in a private mount namespace.
#include "CopyInto.h"
#include "FileActions.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Sorted entry names without "." and ".."; a folder that cannot be opened yields an empty list.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Wraps `s` in single quotes for the shell, turning each quote into '\'' so that it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The first of `candidates` that is an executable file, or "".
std::string FindTool(std::initializer_list<const char*> candidates)
{
    for (const char* c : candidates)
        if (::access(c, X_OK) == 0)
            return c;
    return {};
}

// Err is 0 on success, -1 when the test could not open its inputs, otherwise the errno that
// CopyFileInto returned. What holds the message.
struct CopyOutcome {
    int Err = 0;
    std::string What;
};

// Opens `source`, takes its fstat and copies it into `folder` as `name`; `change` runs between
// the fstat and the copy.
CopyOutcome CopyInto(const std::string& source, const std::string& folder, const std::string& name,
    const std::function<void()>& change = {})
{
    CopyOutcome out;
    const int src = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st { };
    // A setup failure gets -1 so it cannot be mistaken for an errno the copy itself returned.
    if (src < 0 || dir < 0 || ::fstat(src, &st) != 0) {
        out.Err = -1;
        out.What = "test setup: cannot open " + source + " or " + folder;
    } else {
        // Runs after the fstat, so `st` describes the file as it was before the change; the tests
        // expect the copy to notice the difference.
        if (change)
            change();
        out.Err = CopyFileInto(src, st, dir, folder, name, out.What);
    }
    // Both descriptors are closed on every path, including a failed setup where only one of them
    // opened.
    if (src >= 0)
        ::close(src);
    if (dir >= 0)
        ::close(dir);
    return out;
}

// A FAT volume mounted through FUSE (the driver refuses hard links with EPERM and
// renameat2(RENAME_NOREPLACE) with EINVAL, like many USB sticks' file systems).
class FatVolume {
public:
    // Each failed step records a skip reason and returns with FMounted false; the destructor then
    // does nothing.
    FatVolume(const std::string& base, int kib) : FImage(base + "/fat.img"), FMount(base + "/fat")
    {
        if (::access("/dev/fuse", F_OK) != 0) {
            FSkip = "no /dev/fuse here";
            return;
        }
        const std::string mkfs = FindTool({"/usr/sbin/mkfs.vfat", "/sbin/mkfs.vfat", "/usr/bin/mkfs.vfat"});
        const std::string fusefat = FindTool({"/usr/bin/fusefat", "/bin/fusefat", "/usr/local/bin/fusefat"});
        if (mkfs.empty() || fusefat.empty()) {
            FSkip = "fusefat or mkfs.vfat is not installed (Debian packages fusefat, dosfstools)";
            return;
        }
        MakeDirs(FMount);
        // mkfs.vfat -C creates the image file with `kib` blocks of 1 KiB.
        if (RunShell(mkfs + " -C " + Quoted(FImage) + " " + std::to_string(kib) + " >/dev/null 2>&1") != 0) {
            FSkip = "mkfs.vfat failed";
            return;
        }
        struct stat before {
        }, after {};
        ::stat(FMount.c_str(), &before);
        // The mount point's device is compared before and after, so a zero exit from fusefat
        // counts only if a different file system now sits on FMount.
        if (RunShell(fusefat + " -o rw+ " + Quoted(FImage) + " " + Quoted(FMount) + " >/dev/null 2>&1") != 0 ||
            ::stat(FMount.c_str(), &after) != 0 || after.st_dev == before.st_dev) {
            FSkip = "fusefat could not mount the image here";
            return;
        }
        FMounted = true;
    }

    ~FatVolume()
    {
        // If the FUSE unmount fails, a lazy detach keeps the mount from outliving the test.
        if (FMounted && RunShell("fusermount -u " + Quoted(FMount) + " >/dev/null 2>&1") != 0)
            ::umount2(FMount.c_str(), MNT_DETACH);
    }

    // A copy would unmount the same volume twice.
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    bool Mounted() const { return FMounted; }
    const std::string& SkipReason() const { return FSkip; }
    const std::string& Folder() const { return FMount; }

private:
    std::string FImage;
    std::string FMount;
    std::string FSkip;
    bool FMounted = false;
};

#define SKIP_WITHOUT_FAT(volume)                                                                                       \
    do {                                                                                                               \
        if (!(volume).Mounted())                                                                                       \
            GTEST_SKIP() << (volume).SkipReason();                                                                     \
    } while (0)

// Destinations the copy must work on the same way.
enum class Dest { TempFolder, Tmpfs, Fat };

// Gives each instantiation its test-name suffix; Fat leaves the switch and gets the final return.
std::string DestName(const testing::TestParamInfo<Dest>& info)
{
    switch (info.param) {
    case Dest::TempFolder:
        return "TempFolder";
    case Dest::Tmpfs:
        return "Tmpfs";
    case Dest::Fat:
        break;
    }
    return "FatThroughFuse";
}

class CopyIntoTest : public testing::Test {
protected:
    TempDir FTmp;

    // `mode` is applied with chmod after writing, so the file's permission bits are exactly
    // `mode`, whatever the umask. Access time is 1500000000.123456789 and modification time
    // 1600000000.987654321; the tests check these values on the copies.
    std::string Source(const std::string& name, size_t size, uint32_t seed, mode_t mode = 0644)
    {
        const std::string path = FTmp / ("src/" + name);
        WriteFile(path, PatternBytes(size, seed));
        ::chmod(path.c_str(), mode);
        // An even second: FAT keeps modification times in steps of two seconds.
        const timespec times[2] = {{1500000000, 123456789}, {1600000000, 987654321}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }
};

class CopyIntoDestTest : public CopyIntoTest, public testing::WithParamInterface<Dest> {
protected:
    // Owns the /dev/shm folder for the Tmpfs case and removes it when the fixture goes.
    std::unique_ptr<TempDir> FShm;
    std::unique_ptr<FatVolume> FFat;
    std::string FFolder;

    void SetUp() override
    {
        // GTEST_SKIP inside SetUp returns from it and the test body is then skipped.
        switch (GetParam()) {
        case Dest::TempFolder:
            FFolder = FTmp / "dest";
            MakeDirs(FFolder);
            break;
        case Dest::Tmpfs: {
            if (::access("/dev/shm", W_OK) != 0)
                GTEST_SKIP() << "no writable /dev/shm";
            // Lives only until the end of this case block, so TMPDIR is restored right after FShm
            // is made.
            ScopedTmpdir shm;
            FShm = std::make_unique<TempDir>();
            FFolder = FShm->Path();
            break;
        }
        case Dest::Fat:
            FFat = std::make_unique<FatVolume>(FTmp.Path(), 8192);
            SKIP_WITHOUT_FAT(*FFat);
            FFolder = FFat->Folder();
            break;
        }
    }

    // Points TempDir at /dev/shm while the tmpfs destination is made.
    struct ScopedTmpdir {
        // Had tells an unset TMPDIR apart from an empty one, so the destructor can unset it rather
        // than set it to "".
        std::string Old;
        bool Had = false;
        ScopedTmpdir()
        {
            if (const char* t = std::getenv("TMPDIR")) {
                Old = t;
                Had = true;
            }
            ::setenv("TMPDIR", "/dev/shm", 1);
        }
        ~ScopedTmpdir()
        {
            if (Had)
                ::setenv("TMPDIR", Old.c_str(), 1);
            else
                ::unsetenv("TMPDIR");
        }
    };
};

TEST_P(CopyIntoDestTest, TheBytesArriveUnderTheNameAndNothingElseAppears)
{
    struct Case {
        const char* Name;
        size_t Size;
    };
    // The sizes cover an empty file, one byte, an odd size just past 1 MiB, and 3 MiB. Each case
    // seeds its pattern with its size, so the contents differ.
    const Case cases[] = {{"empty", 0}, {"one", 1}, {"odd.bin", (1u << 20) + 17}, {"big.bin", 3u << 20}};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string src = Source(c.Name, c.Size, static_cast<uint32_t>(c.Size));
        const CopyOutcome r = CopyInto(src, FFolder, c.Name);
        ASSERT_EQ(r.Err, 0) << r.What;
        EXPECT_EQ(ReadWholeFile(FFolder + "/" + c.Name), PatternBytes(c.Size, static_cast<uint32_t>(c.Size)));
        struct stat st { };
        ASSERT_EQ(::stat((FFolder + "/" + c.Name).c_str(), &st), 0);
        // 1600000000 is even, so FAT's two-second steps keep it exactly; only FAT skips the
        // nanosecond check.
        EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
        if (GetParam() != Dest::Fat) {
            EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
        }
        EXPECT_EQ(ReadWholeFile(src), PatternBytes(c.Size, static_cast<uint32_t>(c.Size))) << "source untouched";
        expected.push_back(c.Name);
        std::sort(expected.begin(), expected.end());
        // The listing is checked after every copy, so a temporary left by any one case shows up at
        // once.
        EXPECT_EQ(Names(FFolder), expected) << "no temporary left beside the copies";
    }
}

TEST_P(CopyIntoDestTest, ATakenNameIsNeverReplacedAndNothingIsLeft)
{
    const std::string src = Source("a", 5000, 3);
    // What may already be there under the name.
    WriteFile(FFolder + "/file", "mine");
    MakeDirs(FFolder + "/folder");
    std::vector<std::string> taken {"file", "folder"};
    // FAT stores no symbolic links, so only the other destinations also try a dangling link and a
    // link to a file.
    if (GetParam() != Dest::Fat) {
        ASSERT_EQ(::symlink("nowhere", (FFolder + "/dangling").c_str()), 0);
        ASSERT_EQ(::symlink("file", (FFolder + "/link").c_str()), 0);
        taken.insert(taken.end(), {"dangling", "link"});
    }
    const std::vector<std::string> before = Names(FFolder);
    for (const std::string& name : taken) {
        SCOPED_TRACE(name);
        const CopyOutcome r = CopyInto(src, FFolder, name);
        EXPECT_EQ(r.Err, EEXIST) << r.What;
        // Every refusal must leave the listing, the existing file's content and the empty folder
        // as they were.
        EXPECT_EQ(r.What, "Cannot move to " + FFolder + "/" + name);
        EXPECT_EQ(Names(FFolder), before);
    }
    EXPECT_EQ(ReadWholeFile(FFolder + "/file"), "mine");
    EXPECT_TRUE(Names(FFolder + "/folder").empty());
}

TEST_P(CopyIntoDestTest, AFileChangedSinceItsCheckIsNotCopied)
{
    struct Case {
        const char* Name;
        std::function<void(const std::string&)> Change;
    };
    // Each change runs between the fstat and the copy. The grown case adds a byte, the shrunk case
    // cuts the file to 100 bytes, and the rewritten case keeps its 70000 bytes.
    const Case cases[] = {
        {"grown", [](const std::string& p) { RunShell("printf x >> " + Quoted(p)); }},
        {"shrunk", [](const std::string& p) { ::truncate(p.c_str(), 100); }},
        // The same size, written in place: only the modification time tells.
        {"rewritten",
            [](const std::string& p) { RunShell("printf y | dd of=" + Quoted(p) + " conv=notrunc status=none"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string src = Source(c.Name, 70000, 4);
        const CopyOutcome r = CopyInto(src, FFolder, c.Name, [&] { c.Change(src); });
        // ESTALE with nothing in the folder means the changed source was never published under the
        // name.
        EXPECT_EQ(r.Err, ESTALE) << r.What;
        EXPECT_EQ(r.What, "The file changed while it was copied to " + FFolder);
        EXPECT_TRUE(Names(FFolder).empty());
    }
}

TEST_P(CopyIntoDestTest, NamesThatAreNoPlainFileNameAreRefused)
{
    const std::string src = Source("a", 10, 1);
    MakeDirs(FFolder + "/sub");
    // "sub/a" would reach into a subfolder and "/a" is absolute. The checks after the loop show
    // that neither the folder nor sub gained an entry.
    for (const std::string name : {"", ".", "..", "sub/a", "/a"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CopyInto(src, FFolder, name).Err, EINVAL);
    }
    EXPECT_EQ(Names(FFolder), std::vector<std::string> {"sub"});
    EXPECT_TRUE(Names(FFolder + "/sub").empty());
}

// A move killed in the middle of its copy: the copy is written where no name shows it, so the
// destination shows nothing while it runs and nothing after the kill. The copying process is
// stopped for real half-way (it exceeds its file size limit and its handler stops it).
TEST_P(CopyIntoDestTest, ACopyStoppedHalfWayShowsNothingAndAKillLeavesNothing)
{
    if (GetParam() == Dest::Fat)
        GTEST_SKIP() << "FAT has no unnamed files: there the name is visible while the copy is written";
    const std::string src = Source("big", 1 << 20, 11);
    // A positive pid means the copying child is stopped half-way. Otherwise the copy finished
    // without being stopped, and there is no child to deal with.
    const pid_t pid = StopHalfWay([&] { CopyInto(src, FFolder, "big"); });
    const std::vector<std::string> during = Names(FFolder);
    // The child is killed and reaped before the assertion, so a failing ASSERT_GT cannot leave a
    // stopped process behind.
    if (pid > 0) {
        int status = 0;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_GT(pid, 0) << "the copy ended without being stopped";
    EXPECT_TRUE(during.empty()) << during.front();
    EXPECT_TRUE(Names(FFolder).empty());
}

// Every TEST_P above runs once per destination, named by DestName.
INSTANTIATE_TEST_SUITE_P(
    Destinations, CopyIntoDestTest, testing::Values(Dest::TempFolder, Dest::Tmpfs, Dest::Fat), DestName);

// The whole move onto a USB stick's file system: the rename is refused across file systems,
// the copy is published without hard links, and only then does the source go. A second move
// of the same name never replaces the first.
TEST_F(CopyIntoTest, MoveOntoAFatVolumeWorksAndNeverReplaces)
{
    FatVolume fat(FTmp.Path(), 8192);
    SKIP_WITHOUT_FAT(fat);
    const std::string data = PatternBytes(300000, 5);
    // Both sources hold the same bytes and move to the same name: the first must succeed, and the
    // second must be refused.
    for (const char* name : {"src/photo.jpg", "other/photo.jpg"}) {
        WriteFile(FTmp / name, data);
        struct stat st { };
        ASSERT_EQ(::lstat((FTmp / name).c_str(), &st), 0);
        // Built from lstat the same way as ExpectationOf: size, then the high and low halves of
        // the inode.
        const FileExpectation expect {st.st_size, static_cast<uint32_t>(static_cast<uint64_t>(st.st_ino) >> 32),
            static_cast<uint32_t>(st.st_ino)};
        const FileActionResult r = MoveFileNoReplace(FTmp / name, fat.Folder() + "/photo.jpg", expect);
        if (std::string(name) == "src/photo.jpg") {
            ASSERT_TRUE(r.Ok()) << r.Message;
            EXPECT_EQ(r.NewPath, fat.Folder() + "/photo.jpg");
            EXPECT_FALSE(::access((FTmp / name).c_str(), F_OK) == 0) << "the source goes once the copy is safe";
        } else {
            EXPECT_EQ(r.Error, EEXIST) << r.Message;
            EXPECT_EQ(ReadWholeFile(FTmp / name), data) << "a refused move leaves the source";
        }
    }
    EXPECT_EQ(ReadWholeFile(fat.Folder() + "/photo.jpg"), data);
    EXPECT_EQ(Names(fat.Folder()), std::vector<std::string> {"photo.jpg"});
}

TEST_F(CopyIntoTest, ModeOwnerAndTimesAreKeptOnTmpfs)
{
    const mode_t modes[] = {0600, 0640, 0755, 0444, 0750 | S_ISGID, 0755 | S_ISUID};
    std::string out;
    const std::string mnt = FTmp / "mnt";
    // The body runs in a child with its own mounts and reports through the returned text, because
    // it cannot use gtest itself.
    const ChildRun run = RunWithPrivateMounts(
        [&] {
            MakeDirs(mnt);
            if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=16m") != 0)
                return std::string("cannot mount a tmpfs");
            std::string s;
            for (const mode_t mode : modes) {
                const std::string name = "m" + std::to_string(mode);
                // The mode also serves as the pattern seed, and "m" plus its decimal value names
                // the file. For example, 0640 gives "m416".
                const std::string src = Source(name, 4096, mode, mode);
                // As root the source is given to uid 65534, which tests that the owner is kept.
                // Without root, the owner is reported as kept unconditionally.
                if (RunningAsRoot() && ::chown(src.c_str(), 65534, 65534) != 0)
                    return std::string("cannot chown");
                // chown cleared the set-id bits of the source; give them back.
                ::chmod(src.c_str(), mode);
                const CopyOutcome r = CopyInto(src, mnt, name);
                struct stat st { };
                if (r.Err || ::stat((mnt + "/" + name).c_str(), &st) != 0)
                    return "failed: " + r.What;
                char line[128];
                std::snprintf(line, sizeof line, "%04o:%04o owner=%s mtime=%lld.%ld atime=%lld ", unsigned(mode),
                    unsigned(st.st_mode & 07777), (!RunningAsRoot() || st.st_uid == 65534) ? "kept" : "lost",
                    static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                    static_cast<long long>(st.st_atim.tv_sec));
                s += line;
            }
            return s;
        },
        out);
    if (run == ChildRun::Unsupported)
        GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN)";
    ASSERT_EQ(run, ChildRun::Ran) << out;
    std::string expected;
    for (const mode_t mode : modes) {
        char line[128];
        // Expected for every mode: the bits are kept, set-id bits included, along with the full
        // modification time and the access time's seconds.
        std::snprintf(line, sizeof line, "%04o:%04o owner=kept mtime=1600000000.987654321 atime=1500000000 ",
            unsigned(mode), unsigned(mode));
        expected += line;
    }
    EXPECT_EQ(out, expected);
}

// A user copying someone else's set-id program must not end up with a set-id file of their own.
TEST_F(CopyIntoTest, SetIdBitsAreDroppedWhenTheOwnerCannotBeKept)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root to give the source another owner";
    const std::string src = Source("tool", 3000, 9, 0755);
    // 04755 | S_ISGID gives 06755, set-user-id and set-group-id on a root-owned program.
    ASSERT_EQ(::chmod(src.c_str(), 04755 | S_ISGID), 0);
    const std::string dest = FTmp / "nobody";
    MakeDirs(dest);
    ASSERT_EQ(::chown(dest.c_str(), 65534, 65534), 0);
    // Lets uid 65534 reach the source and the destination through FTmp.
    ASSERT_EQ(::chmod(FTmp.Path().c_str(), 0755), 0);
    std::string out;
    ASSERT_TRUE(RunAsNobody(
        [&] {
            const CopyOutcome r = CopyInto(src, dest, "tool");
            struct stat st { };
            if (r.Err || ::stat((dest + "/tool").c_str(), &st) != 0)
                return "failed: " + r.What;
            char line[64];
            std::snprintf(line, sizeof line, "%04o uid=%u", unsigned(st.st_mode & 07777), unsigned(st.st_uid));
            return std::string(line);
        },
        out));
    // Both set-id bits are gone and the copy belongs to the user that made it.
    EXPECT_EQ(out, "0755 uid=65534");
}

// The destination fills up half-way: the error is the write's, and nothing is left behind.
TEST_F(CopyIntoTest, AFullTmpfsLeavesNothing)
{
    // 256 KiB cannot fit into the 64 KiB tmpfs below, so the write fails part-way.
    const std::string src = Source("big", 256 * 1024, 6);
    const std::string mnt = FTmp / "small";
    std::string out;
    const ChildRun run = RunWithPrivateMounts(
        [&] {
            MakeDirs(mnt);
            if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
                return std::string("cannot mount a tmpfs");
            // A file that was already there must survive the failed copy.
            WriteFile(mnt + "/other", "x");
            const CopyOutcome r = CopyInto(src, mnt, "big");
            std::string s = std::to_string(r.Err) + " " + r.What + " |";
            for (const std::string& n : Names(mnt))
                s += " " + n;
            return s;
        },
        out);
    if (run == ChildRun::Unsupported)
        GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN)";
    ASSERT_EQ(run, ChildRun::Ran) << out;
    // Expected: ENOSPC from the write, the folder in the message, and only "other" listed.
    EXPECT_EQ(out, std::to_string(ENOSPC) + " Cannot write to " + mnt + " | other");
}

// On FAT the name is visible while the copy is written; a full volume must still leave nothing.
TEST_F(CopyIntoTest, AFullFatVolumeLeavesNothing)
{
    // A 256 KiB volume, too small for the 1 MiB source.
    FatVolume fat(FTmp.Path(), 256);
    SKIP_WITHOUT_FAT(fat);
    WriteFile(fat.Folder() + "/keep.txt", "x");
    const std::string src = Source("big", 1024 * 1024, 8);
    const CopyOutcome r = CopyInto(src, fat.Folder(), "big");
    // The FUSE driver says EPERM where the kernel would say ENOSPC.
    EXPECT_TRUE(r.Err == ENOSPC || r.Err == EPERM) << r.Err;
    EXPECT_EQ(r.What, "Cannot write to " + fat.Folder());
    EXPECT_EQ(Names(fat.Folder()), std::vector<std::string> {"keep.txt"});
    EXPECT_EQ(ReadWholeFile(fat.Folder() + "/keep.txt"), "x");
    // The room is still there for a copy that fits.
    const std::string small = Source("small", 20000, 2);
    // A copy that fits succeeds afterwards, which shows the failed copy did not keep the space.
    ASSERT_EQ(CopyInto(small, fat.Folder(), "small").Err, 0);
    EXPECT_EQ(ReadWholeFile(fat.Folder() + "/small"), PatternBytes(20000, 2));
}

TEST_F(CopyIntoTest, AReadOnlyDestinationLeavesNothingAndSaysWhere)
{
    const std::string src = Source("a", 100, 1);
    const std::string mnt = FTmp / "ro";
    std::string out;
    const ChildRun run = RunWithPrivateMounts(
        [&] {
            MakeDirs(mnt);
            // The tmpfs is mounted read-only from the start, so creating the file is the step that
            // fails.
            if (::mount("tmpfs", mnt.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
                return std::string("cannot mount a tmpfs");
            const CopyOutcome r = CopyInto(src, mnt, "a");
            return std::to_string(r.Err) + " " + r.What + " " + std::to_string(Names(mnt).size());
        },
        out);
    if (run == ChildRun::Unsupported)
        GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN)";
    ASSERT_EQ(run, ChildRun::Ran) << out;
    // EROFS, the create-stage message naming the folder, and an entry count of 0.
    EXPECT_EQ(out, std::to_string(EROFS) + " Cannot create a file in " + mnt + " 0");
}
} // namespace
