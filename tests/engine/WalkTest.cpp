#include "EngineFixture.h"

#include <algorithm>
#include <map>
#include <set>
#include <cerrno>
#ifdef _WIN32
#include "WidePath.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#endif

namespace {
using Paths = std::vector<std::string>;

// `name` in `folder`, with the separator the walk writes.
std::string In(const std::string& folder, const std::string& name) { return folder + kPathSeparator + name; }

bool HardLink(const std::string& from, const std::string& to)
{
#ifdef _WIN32
    return CreateHardLinkW(LongWidePath(to).c_str(), LongWidePath(from).c_str(), nullptr) != 0;
#else
    return link(from.c_str(), to.c_str()) == 0;
#endif
}

// Groups as sorted lists of paths, in sorted order: what was found, not in which order.
std::vector<Paths> Normalised(std::vector<Paths> groups)
{
    for (auto& g : groups)
        std::sort(g.begin(), g.end());
    std::sort(groups.begin(), groups.end());
    return groups;
}

// A backup made with hard links: every snapshot holds links to the same two files. They are
// two physical files, so one group of two, whatever the walk meets first.
TEST_F(EngineTest, HardLinkedSnapshotsGiveOneGroupOfTheTwoFiles)
{
    Put("backup/src/a", "same content");
    Put("backup/src/b", "same content");
    for (int k = 1; k <= 4; ++k) {
        const std::string snap = "backup/snap" + std::to_string(k);
        MakeDirs(P(snap));
        ASSERT_TRUE(HardLink(P("backup/src/a"), P(snap + "/a")));
        ASSERT_TRUE(HardLink(P("backup/src/b"), P(snap + "/b")));
    }
    for (bool trust : {false, true}) {
        Scan({"backup"}, trust);
        ASSERT_EQ(Finder->Groups().size(), 1u);
        const auto& files = Finder->Groups()[0]->Files;
        ASSERT_EQ(files.size(), 2u);
        EXPECT_NE(files[0]->FileIndexLow, files[1]->FileIndexLow);
        // Every other path is done with, not left for a later run.
        for (const auto& r : Finder->Files())
            EXPECT_EQ(r->QuickHash, kGroupDoneMark) << r->Path();
    }
    // With the snapshots listed after the originals, the originals stand for the files.
    Scan({"backup/src", "backup/snap1", "backup/snap2", "backup/snap3", "backup/snap4"});
    EXPECT_EQ(Normalised(Groups()), (std::vector<Paths> {{"backup/src/a", "backup/src/b"}}));
}

// A folder listed twice, or inside another listed folder, gives the groups of the tree listed
// once: the counts shown to the user do not grow with each listing.
struct RootsCase {
    const char* Name;
    Paths Roots;
};
class RepeatedRoots : public EngineTest, public ::testing::WithParamInterface<RootsCase> { };

TEST_P(RepeatedRoots, GiveTheGroupsOfTheTreeListedOnce)
{
    Put("d/a", "alpha");
    Put("d/b", "alpha");
    Put("d/sub/c", "alpha");
    Put("d/sub/x", "beta!");
    Put("d/sub/deeper/y", "beta!");
    Put("d/lonely", "gamma");
    Scan({"d"});
    const auto once = Normalised(Groups());
    ASSERT_EQ(once.size(), 2u);
    Scan(GetParam().Roots);
    EXPECT_EQ(Normalised(Groups()), once);
    EXPECT_EQ(Finder->Groups().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, RepeatedRoots,
    ::testing::Values(RootsCase {"Twice", {"d", "d"}}, RootsCase {"TwiceWithSlash", {"d/", "d"}},
        RootsCase {"InnerAfterOuter", {"d", "d/sub"}}, RootsCase {"InnerBeforeOuter", {"d/sub", "d"}},
        RootsCase {"ThreeLevels", {"d/sub/deeper", "d/sub", "d", "d"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The path that stands for a file reached twice is its first in root order: a locked folder
// listed first keeps its own path even when another root reaches the file through a link.
TEST_F(EngineTest, FirstRootInListOrderGivesThePathOfAFileReachedTwice)
{
    Put("srv/photos/x.jpg", "picture");
    Put("srv/elsewhere/copy.jpg", "picture");
    MakeDirs(P("home"));
#ifdef _WIN32
    if (RunningUnderWine())
        GTEST_SKIP() << "a folder link made by CreateSymbolicLinkW under Wine is not read through as a root";
    if (!CreateSymbolicLinkW(LongWidePath(P("home/photos")).c_str(), LongWidePath(P("srv/photos")).c_str(),
            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "this system lets us make no symbolic link (error " << GetLastError() << ")";
#else
    ASSERT_EQ(symlink(P("srv/photos").c_str(), P("home/photos").c_str()), 0);
#endif

    Scan({"srv", "home/photos"});
    EXPECT_EQ(Normalised(Groups()), (std::vector<Paths> {{"srv/elsewhere/copy.jpg", "srv/photos/x.jpg"}}));
    Scan({"home/photos", "srv"});
    ASSERT_EQ(Groups().size(), 1u);
    EXPECT_EQ(Groups()[0], (Paths {"home/photos/x.jpg", "srv/elsewhere/copy.jpg"}));
}

#ifdef _WIN32
// Builds folders of `component`-byte names below `base` until the folder path is at least
// `bytes` long, each made by its long form. Returns the folder path.
std::string MakeLongFolder(const std::string& base, size_t bytes, size_t component, char lead = 'L')
{
    std::string path = base;
    for (int n = 0; path.size() < bytes; ++n) {
        std::string name(component, static_cast<char>('a' + n % 26));
        name[0] = lead;
        const std::string next = In(path, name);
        if (!CreateDirectoryW(LongWidePath(next).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
        path = next;
    }
    return path.size() >= bytes ? path : std::string();
}

bool PutLong(const std::string& folder, const std::string& name, const std::string& data)
{
    WriteFile(In(folder, name), data);
    return true;
}
#else
// Opens a folder of any depth a component at a time, independently of the code under test.
int OpenByParts(const std::string& folder)
{
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t pos = 1;
    while (fd >= 0 && pos < folder.size()) {
        const size_t slash = folder.find('/', pos);
        const std::string part = folder.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        pos = slash == std::string::npos ? folder.size() : slash + 1;
    }
    return fd;
}

// Builds folders of `component`-byte names below `base` until the folder path is at least
// `bytes` long, without ever handing the kernel a long path. Returns the folder path.
std::string MakeLongFolder(const std::string& base, size_t bytes, size_t component, char lead = 'L')
{
    std::string path = base;
    int fd = OpenByParts(base);
    for (int n = 0; fd >= 0 && path.size() < bytes; ++n) {
        std::string name(component, static_cast<char>('a' + n % 26));
        name[0] = lead;
        if (mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST)
            break;
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    if (fd >= 0)
        ::close(fd);
    return path.size() >= bytes ? path : std::string();
}

// Writes a file below a folder of any depth, reached a component at a time.
bool PutLong(const std::string& folder, const std::string& name, const std::string& data)
{
    const int fd = OpenByParts(folder);
    if (fd < 0)
        return false;
    const int out = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    if (out < 0)
        return false;
    const bool ok = write(out, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    ::close(out);
    return ok;
}
#endif

// Paths past the kernel's 4,096-byte limit are mapped, hashed and compared like any other.
TEST_F(EngineTest, FilesAtFiveAndTwelveThousandBytesOfPathAreCompared)
{
#ifdef _WIN32
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine hands whole paths to the host kernel, which refuses 4,096 bytes or more";
#endif
    MakeDirs(P("long"));
    const std::string mid = MakeLongFolder(P("long"), 5000, 200);
    const std::string farther = MakeLongFolder(P("long"), 12000, 250);
    ASSERT_FALSE(mid.empty());
    ASSERT_FALSE(farther.empty());
    const std::string big = PatternBytes(300000, 7); // past the quick hash and the read buffer
    ASSERT_TRUE(PutLong(mid, "m", big));
    ASSERT_TRUE(PutLong(farther, "f", big));
    Put("long/short", big);
    ASSERT_TRUE(PutLong(farther, "other", PatternBytes(300000, 8)));
    for (bool trust : {false, true}) {
        Scan({"long"}, trust);
        EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0].substr(0, 200);
        EXPECT_TRUE(FolderErrors.empty());
        EXPECT_EQ(Finder->Files().size(), 4u);
        ASSERT_EQ(Finder->Groups().size(), 1u);
        Paths got;
        for (const TFileRecord* r : Finder->Groups()[0]->Files)
            got.push_back(r->Path());
        std::sort(got.begin(), got.end());
        Paths want {In(mid, "m"), In(farther, "f"), P("long/short")};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    // The comparison and the hash on their own, on the longest path.
    TDupFinder f(0);
    EXPECT_TRUE(f.CompareFiles(In(farther, "f"), In(mid, "m")));
    EXPECT_FALSE(f.CompareFiles(In(farther, "f"), In(farther, "other")));
    uint32_t h1 = 0, h2 = 0;
    EXPECT_TRUE(f.HashFile(In(farther, "f"), false, h1));
    EXPECT_TRUE(f.HashFile(P("long/short"), false, h2));
    EXPECT_EQ(h1, h2);
    uint32_t v = 0, hi = 0, lo = 0;
    EXPECT_TRUE(TDupFinder::GetFileIdentity(In(farther, "f"), v, hi, lo));
    // A missing file at that depth is reported as a vanished file, not a vanished folder.
    std::vector<std::string> status;
    RecordEvents(f, status);
    EXPECT_FALSE(f.HashFile(In(farther, "gone"), false, h1));
    EXPECT_EQ(status, Paths {"ERROR_IO:2|" + In(farther, "gone")});
    EXPECT_FALSE(f.Cancelled());
}

// 10,000 folders deep (20,000 bytes of path) with a quarter of the usual descriptor limit:
// the walk keeps a bounded number of folders open and its stack on the heap.
TEST_F(EngineTest, TenThousandLevelsDeepUnderALowDescriptorLimit)
{
#ifdef _WIN32
    GTEST_SKIP() << "lowers the descriptor limit (setrlimit) in a forked child";
#endif
    MakeDirs(P("deep"));
    const std::string bottom = MakeLongFolder(P("deep"), P("deep").size() + 20000, 1);
    ASSERT_FALSE(bottom.empty());
    ASSERT_TRUE(PutLong(bottom, "x", "twin"));
    // A second branch halfway down: whichever branch the walk takes first, the folder it forks
    // from has long let go of its descriptor when the other is due.
    const std::string fork = bottom.substr(0, P("deep").size() + 10000);
    const std::string branch = MakeLongFolder(fork, fork.size() + 400, 1, 'B');
    ASSERT_FALSE(branch.empty());
    ASSERT_TRUE(PutLong(branch, "y", "twin"));
    Put("deep/z", "twin");
    // Files beside the fork's two subfolders: those listed after one of them are examined when
    // the walk comes back up, to a folder that let go of its descriptor meanwhile.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(PutLong(fork, "w" + std::to_string(i), "single " + std::to_string(i)));
#ifndef _WIN32
    std::string out;
    const int rc = RunInChild(
        [] {
            rlimit lim {256, 256};
            return setrlimit(RLIMIT_NOFILE, &lim) == 0;
        },
        [&] {
            TDupFinder f(0);
            std::string errors;
            f.Events().OnFolderError = [&](const std::string& p, int e) {
                errors += p.substr(0, 80) + " " + std::to_string(e) + "\n";
            };
            f.MapFiles({P("deep")});
            f.FindDuplicates();
            std::string r =
                "files=" + std::to_string(f.Files().size()) + " groups=" + std::to_string(f.Groups().size());
            if (!f.Groups().empty())
                for (const TFileRecord* rec : f.Groups()[0]->Files)
                    r += " " + std::to_string(rec->Path().size());
            return r + "\n" + errors;
        },
        out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("files=11 groups=1 "), std::string::npos) << out;
    EXPECT_NE(out.find(" " + std::to_string(bottom.size() + 2)), std::string::npos) << out;
    EXPECT_NE(out.find(" " + std::to_string(branch.size() + 2)), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n') << "no folder errors expected:\n" << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
#endif
}

// The records of one folder share its text; each folder's is its own.
TEST_F(EngineTest, RecordsOfOneFolderShareIt)
{
    for (const char* f : {"t/a/x", "t/a/y", "t/b/x", "t/z", "t/a/c/x"})
        Put(f, f);
    Scan({"t/"});
    std::map<std::string, std::set<const char*>> byFolder;
    for (const auto& r : Finder->Files()) {
        EXPECT_EQ(r->Path(), std::string(r->Folder()) + std::string(r->FileName()));
        byFolder[std::string(r->Folder())].insert(r->Folder().data());
    }
    const std::map<std::string, size_t> expected {{P("t/"), 1}, {P("t/a/"), 1}, {P("t/b/"), 1}, {P("t/a/c/"), 1}};
    std::map<std::string, size_t> got;
    std::set<const char*> all;
    for (const auto& [folder, addresses] : byFolder) {
        got[folder] = addresses.size();
        all.insert(addresses.begin(), addresses.end());
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(all.size(), 4u);
}

// Roots that cannot be scanned are named with their reason; the others are scanned, and an
// empty root is never taken for the current folder or "/".
TEST_F(EngineTest, RootsThatAreNoFoldersAreReportedAndSkipped)
{
    Put("ok/a", "pair");
    Put("ok/b", "pair");
    Put("plain-file", "x");
    Scan({"", "missing", "plain-file", "ok"});
    EXPECT_EQ(FolderErrors,
        (std::vector<std::pair<std::string, int>> {{"", ENOENT}, {P("missing"), ENOENT}, {P("plain-file"), ENOTDIR}}));
    EXPECT_EQ(Finder->Files().size(), 2u);
    EXPECT_EQ(Normalised(Groups()), (std::vector<Paths> {{"ok/a", "ok/b"}}));
}

// A folder the user may not read is reported once and the walk goes on around it. Root is not
// stopped by permission bits, so the scan runs as nobody.
TEST_F(EngineTest, UnreadableFolderIsReportedAndTheWalkGoesOn)
{
    Put("r/a", "same bytes");
    Put("r/secret/b", "same bytes");
    Put("r/z/c", "same bytes");
#ifdef _WIN32
    GTEST_SKIP() << "takes permissions away with chmod and chown and drops to another user";
#else
    ASSERT_EQ(chmod(P("r/secret").c_str(), 0700), 0);
    ASSERT_EQ(chmod(Tmp.Path().c_str(), 0755), 0);
    if (RunningAsRoot())
        ASSERT_EQ(chown(P("r/secret").c_str(), 0, 0), 0);
    else
        ASSERT_EQ(chmod(P("r/secret").c_str(), 0), 0);
    std::string got;
    ASSERT_TRUE(RunAsNobody(
        [&] {
            TDupFinder f(0);
            std::string out;
            f.Events().OnFolderError = [&](const std::string& p, int e) { out += p + " " + std::to_string(e) + "\n"; };
            f.MapFiles({P("r")});
            f.FindDuplicates();
            return out + "files=" + std::to_string(f.Files().size()) + " groups=" + std::to_string(f.Groups().size());
        },
        got))
        << got;
    EXPECT_EQ(got, P("r/secret") + " " + std::to_string(EACCES) + "\nfiles=2 groups=1");
#endif
}
} // namespace
