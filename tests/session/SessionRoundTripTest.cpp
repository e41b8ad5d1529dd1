/*
 * Tests session files through SaveSessionFile and LoadSessionFile. The SessionTest fixture builds
 * a TDupFinder in memory: Record fills a TFileRecord, Add gives it to the finder for ownership and
 * lists it in a group, and NewGroup adopts an empty group the same way. Tests compare the exact
 * saved text and the Describe output before and after a round trip. They also check the step log
 * passed in as a callback and the folder listing from FolderNames, which shows what files a save
 * or delete left behind. ErrorOf turns a thrown TwinsiftError into its message so expected
 * failures compare as strings.
 */
#include "SessionTestUtil.h"

#include "DirList.h"
#include "Errors.h"
#include "Hash.h"
#include "PathText.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

class SessionTest : public ::testing::Test {
protected:
    TDupFinder FFinder;
    TempDir FDir;
    // Declared after FDir, so it is initialised once the temporary folder exists.
    std::string FFile = FDir / "twinsift.dupsession";

    static std::unique_ptr<TFileRecord> Record(
        const std::string& path, int64_t size, uint32_t full, uint32_t volume, uint32_t high, uint32_t low, bool marked)
    {
        auto rec = TFileRecord::FromPath(path);
        rec->Size = size;
        rec->QuickHash = kGroupDoneMark;
        rec->FullHash = full;
        rec->VolumeSerial = volume;
        rec->FileIndexHigh = high;
        rec->FileIndexLow = low;
        rec->Marked = marked;
        return rec;
    }
    TFileRecord* Add(TDuplicateGroup& group, const std::string& path, int64_t size, uint32_t full, uint32_t volume,
        uint32_t high, uint32_t low, bool marked)
    {
        // AdoptRecord keeps the record alive in the finder. The group holds only the pointer it
        // returns.
        group.Files.push_back(&FFinder.AdoptRecord(Record(path, size, full, volume, high, low, marked)));
        return group.Files.back();
    }
    TDuplicateGroup& NewGroup() { return FFinder.AdoptGroup(std::make_unique<TDuplicateGroup>()); }
    // Lists names through the program's own DirHandle and DirListing. A nonzero return from
    // opening or listing fails the test, and the names that were read are still returned.
    std::vector<std::string> FolderNames(const std::string& folder) const
    {
        DirHandle dir;
        DirListing list;
        EXPECT_EQ(dir.OpenRoot(folder), 0);
        EXPECT_EQ(dir.List(list), 0);
        std::vector<std::string> names;
        DirListing::Entry e;
        for (size_t pos = 0; list.Next(pos, e);)
            names.emplace_back(e.Name);
        return names;
    }
    std::vector<std::string> FolderNames() const { return FolderNames(FDir.Path()); }
    // Only TwinsiftError is caught. Any other exception escapes and fails the test, and a normal
    // return yields "no error".
    static std::string ErrorOf(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const TwinsiftError& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(SessionTest, SaveWritesTheHeaderCountsAndTabSeparatedLinesWithCrLf)
{
    TDuplicateGroup& g = NewGroup();
    Add(g, "/data/a.txt", 9, 3421780262u, 417, 0, 655, false);
    Add(g, "/copy/a.txt", 9, 3421780262u, 903, 0, 881, true);
    const TSessionSaveResult r = SaveSessionFile(FFile, &FFinder);
    EXPECT_TRUE(r.Written);
    // 5 lines = header, group count, file count, and two file lines.
    EXPECT_EQ(r.Lines, 5u);
    EXPECT_EQ(r.Groups, 1u);
    EXPECT_EQ(ReadWholeFile(FFile),
        "TSDUPSESSION2\tCRC32\r\n"
        "1\r\n"
        "2\r\n"
        // The modification and change times (unknown here) and the group's byte confirmation
        // follow the eight original fields.
        "/data/a.txt\t9\t1\t3421780262\t417\t0\t655\t0\t0\t0\t0\r\n"
        "/copy/a.txt\t9\t1\t3421780262\t903\t0\t881\t1\t0\t0\t0\r\n");
}

TEST_F(SessionTest, EveryFieldSurvivesSaveAndLoad)
{
    TDuplicateGroup& g1 = NewGroup();
    // Edge values: a 1 TiB size, all-ones 32-bit fields, and non-UTF-8 or punctuation bytes in
    // paths. A zero-size group of three with a relative path also appears, and all must read back
    // unchanged.
    Add(g1, "/data/\xff\xfe not utf-8.bin", 1099511627776, 0xFFFFFFFFu, 3000000000u, 0xFFFFFFFFu, 4294967295u, true);
    Add(g1, "/copy/caf\xc3\xa9 \\ : | \"q\".bin", 1099511627776, 0xFFFFFFFFu, 2147483648u, 1, 2, false);
    TDuplicateGroup& g2 = NewGroup();
    Add(g2, "/x/0", 0, 0, 0, 0, 0, false);
    Add(g2, "/x/1", 0, 0, 1, 0, 7, true);
    Add(g2, "relative/2", 0, 0, 1, 0, 8, true);
    const std::string before = Describe(&FFinder);

    SaveSessionFile(FFile, &FFinder);
    const TSessionLoadResult loaded = LoadSessionFile(FFile, nullptr);
    ASSERT_TRUE(loaded.Finder);
    EXPECT_TRUE(loaded.HashesValid);
    EXPECT_EQ(loaded.Finder->Algorithm(), kAlgoCrc32);
    EXPECT_EQ(Describe(loaded.Finder.get()), before);
    EXPECT_TRUE(Consistent(*loaded.Finder));
    EXPECT_EQ(SessionLoadedText(2, true), "Previous scan session loaded (2 duplicate groups).");
}

TEST_F(SessionTest, AMurmurSessionComesBackWithoutHashesAndIsSavedAsCrc)
{
    TDupFinder murmur(kAlgoMurmur3);
    auto g = std::make_unique<TDuplicateGroup>();
    g->Files.push_back(&murmur.AdoptRecord(Record("/a", 5, 1234, 1, 0, 1, false)));
    g->Files.push_back(&murmur.AdoptRecord(Record("/b", 5, 1234, 1, 0, 2, true)));
    murmur.AdoptGroup(std::move(g));
    SaveSessionFile(FFile, &murmur);
    // 23 characters cover the header and its CR LF, which name MURMUR3 for this finder.
    EXPECT_EQ(ReadWholeFile(FFile).substr(0, 23), "TSDUPSESSION2\tMURMUR3\r\n");

    const TSessionLoadResult loaded = LoadSessionFile(FFile, nullptr);
    EXPECT_FALSE(loaded.HashesValid);
    // Hashes from another algorithm are cleared on load, and resaving writes a CRC32 header with
    // zeroed hash fields.
    EXPECT_EQ(Describe(loaded.Finder.get()), "[/a 5 0 0 1 0 1 -, /b 5 0 0 1 0 2 M]");
    EXPECT_EQ(SessionLoadedText(loaded.Finder->Groups().size(), loaded.HashesValid),
        "Previous scan session loaded (1 duplicate groups; Hash column cleared - saved by a different hash "
        "algorithm).");
    SaveSessionFile(FFile, loaded.Finder.get());
    EXPECT_EQ(ReadWholeFile(FFile),
        "TSDUPSESSION2\tCRC32\r\n1\r\n2\r\n/a\t5\t0\t0\t1\t0\t1\t0\t0\t0\t0\r\n/b\t5\t0\t0\t1\t0\t2\t1\t0\t0\t0\r\n");
}

TEST_F(SessionTest, MarkedFilesInLockedFoldersComeBackUnmarkedAndAreSavedSo)
{
    TDuplicateGroup& g = NewGroup();
    Add(g, "/keep/a", 5, 1, 1, 0, 1, true);
    Add(g, "/free/b", 5, 1, 1, 0, 2, true);
    Add(g, "/keep/c", 5, 1, 1, 0, 3, false);
    SaveSessionFile(FFile, &FFinder);

    std::vector<std::string> asked;
    // Paths under /keep/ count as locked. Their marks are dropped on load, so resaving writes mark
    // 0, while /free/b keeps its mark.
    const auto locked = [&](const std::string& p) {
        asked.push_back(p);
        return p.rfind("/keep/", 0) == 0;
    };
    const TSessionLoadResult loaded = LoadSessionFile(FFile, locked);
    EXPECT_EQ(Describe(loaded.Finder.get()), "[/keep/a 5 1 1 1 0 1 -, /free/b 5 1 1 1 0 2 M, /keep/c 5 1 1 1 0 3 -]");
    SaveSessionFile(FFile, loaded.Finder.get());
    EXPECT_NE(ReadWholeFile(FFile).find("/keep/a\t5\t1\t1\t1\t0\t1\t0\t0\t0\t0\r\n"), std::string::npos);
}

// A name with TAB, CR or LF would split its line: such a file is left out of the session, and
// a group that keeps fewer than two files goes with it.
class LineBreakingNameTest : public SessionTest, public ::testing::WithParamInterface<char> { };

TEST_P(LineBreakingNameTest, IsLeftOutAndEverythingElseReadsBackExactly)
{
    const std::string bad = std::string("/d/bad") + GetParam() + "name";
    TDuplicateGroup& three = NewGroup();
    Add(three, "/d/one", 7, 1, 1, 0, 1, false);
    Add(three, bad, 7, 1, 1, 0, 2, true);
    Add(three, "/d/two", 7, 1, 1, 0, 3, true);
    TDuplicateGroup& two = NewGroup();
    Add(two, bad + "2", 8, 1, 1, 0, 4, false);
    Add(two, "/d/three", 8, 1, 1, 0, 5, false);
    TDuplicateGroup& clean = NewGroup();
    Add(clean, "/d/four", 9, 1, 1, 0, 6, false);
    Add(clean, "/d/five", 9, 1, 1, 0, 7, true);

    const TSessionSaveResult saved = SaveSessionFile(FFile, &FFinder);
    // The group of three keeps two files. The group of two falls to one and is dropped, so
    // FilesLeftOut counts bad, bad2 and /d/three. Lines = header and group count (2), two block
    // counts (2), four file lines (4).
    EXPECT_EQ(saved.Groups, 2u);
    EXPECT_EQ(saved.FilesLeftOut, 3u);
    EXPECT_EQ(saved.GroupsLeftOut, 1u);
    EXPECT_EQ(saved.Lines, 2u + 2u + 4u);

    const TSessionLoadResult loaded = LoadSessionFile(FFile, nullptr);
    EXPECT_EQ(loaded.Lines, 8u);
    EXPECT_EQ(Describe(loaded.Finder.get()),
        "[/d/one 7 1 1 1 0 1 -, /d/two 7 1 1 1 0 3 M][/d/four 9 1 1 1 0 6 -, /d/five 9 1 1 1 0 7 M]");
}

INSTANTIATE_TEST_SUITE_P(Characters, LineBreakingNameTest, ::testing::Values('\t', '\r', '\n'), [](const auto& info) {
    return info.param == '\t' ? "Tab" : info.param == '\r' ? "CarriageReturn" : "LineFeed";
});

// Three ways to have nothing to save: the only group drops to one file, the finder is empty, or no
// finder is given. Each deletes the old file, and a last save with no file present must not throw.
TEST_F(SessionTest, NothingLeftToSaveDeletesThePreviousFile)
{
    WriteFile(FFile, "old");
    TDuplicateGroup& g = NewGroup();
    Add(g, "/a\nb", 1, 1, 1, 0, 1, false);
    Add(g, "/c", 1, 1, 1, 0, 2, false);
    EXPECT_FALSE(SaveSessionFile(FFile, &FFinder).Written);
    EXPECT_TRUE(FolderNames().empty());

    WriteFile(FFile, "old");
    TDupFinder empty;
    EXPECT_FALSE(SaveSessionFile(FFile, &empty).Written);
    EXPECT_TRUE(FolderNames().empty());

    WriteFile(FFile, "old");
    std::vector<std::string> log;
    EXPECT_FALSE(SaveSessionFile(FFile, nullptr, [&](const std::string& s) { log.push_back(s); }).Written);
    EXPECT_TRUE(FolderNames().empty());
    EXPECT_EQ(log, (std::vector<std::string> {"SaveSessionToFile: start", "SaveSessionToFile: nothing to save, done"}));
    EXPECT_NO_THROW(SaveSessionFile(FFile, nullptr));
}

#ifndef _WIN32
// Nothing to save and no file there: not an error, even on a read-only mount (which answers
// an unlink with EROFS before it would say ENOENT). Run in a private mount namespace.
TEST_F(SessionTest, NothingToSaveOnAReadOnlyFolderWithoutAFileIsNotAnError)
{
    const std::string folder = ParentFolder(FFile);
    std::string out;
    const int status = RunInChild(
        [&] {
            // The child gets a private mount namespace, then a read-only empty tmpfs over the
            // folder, so no session file exists there. If this setup fails, the child reports
            // kChildUnsupported and the test is skipped.
            return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0;
        },
        [&] {
            try {
                SaveSessionFile(FFile, nullptr);
                return std::string("ok");
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        },
        out);
    if (status == kChildUnsupported)
        GTEST_SKIP() << "no private mount namespace here (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "ok");
}
#endif

TEST_F(SessionTest, SaveReplacesTheWholeFileAndLeavesNoTemporaryFile)
{
    // 100,000 bytes of old content must be replaced entirely, not overwritten in part.
    WriteFile(FFile, std::string(100000, 'x'));
    TDuplicateGroup& g = NewGroup();
    Add(g, "/a", 1, 1, 1, 0, 1, false);
    Add(g, "/b", 1, 1, 1, 0, 2, false);
    std::vector<std::string> log;
    SaveSessionFile(FFile, &FFinder, [&](const std::string& s) { log.push_back(s); });
    EXPECT_EQ(ReadWholeFile(FFile),
        "TSDUPSESSION2\tCRC32\r\n1\r\n2\r\n/a\t1\t1\t1\t1\t0\t1\t0\t0\t0\t0\r\n/b\t1\t1\t1\t1\t0\t2\t0\t0\t0\t0\r\n");
    EXPECT_EQ(FolderNames(), (std::vector<std::string> {"twinsift.dupsession"}));
    EXPECT_EQ(log,
        (std::vector<std::string> {"SaveSessionToFile: start", "SaveSessionToFile: built 5 lines in memory (1 groups)",
            "SaveSessionToFile: written to disk, done"}));
}

// The error names the failing step, the path and the system's reason; a folder in the way
// stays, and no temporary is left beside it.
TEST_F(SessionTest, WriteAndReadErrorsReachTheCaller)
{
    TDuplicateGroup& g = NewGroup();
    Add(g, "/a", 1, 1, 1, 0, 1, false);
    Add(g, "/b", 1, 1, 1, 0, 2, false);
    // A path whose parent folder does not exist.
    const std::string missing = FDir / "missing/s.dupsession";
    const std::string folder = FDir / "folder.dupsession";
    MakeDirs(folder);
    struct Case {
        std::function<void()> Run;
        std::string Expected;
    };
    // Four failures: a missing parent folder, a directory at the path when saving, the same
    // directory when deleting, and the same directory when loading.
    const Case cases[] = {
        {[&] { SaveSessionFile(missing, &FFinder); },
            "Cannot write session file " + missing + ": No such file or directory"},
        {[&] { SaveSessionFile(folder, &FFinder); }, "Cannot write session file " + folder + ": Is a directory"},
        {[&] { SaveSessionFile(folder, nullptr); }, "Cannot delete session file " + folder + ": Is a directory"},
        {[&] { LoadSessionFile(folder, nullptr); }, "Cannot read session file " + folder + ": Is a directory"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.Run), c.Expected);
    EXPECT_EQ(FolderNames(), (std::vector<std::string> {"folder.dupsession"}));
}

// A device in the session's place is refused, never read: one that never ends would hang the
// start.
TEST_F(SessionTest, ADeviceIsNoSessionFile)
{
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    EXPECT_EQ(ErrorOf([&] { LoadSessionFile(device, nullptr); }),
        "Cannot read session file " + device + ": Invalid argument");
}

// The session's own path reaches the disk as the same name in any script (UTF-16 on Windows),
// when it is saved, loaded and deleted alike.
TEST_F(SessionTest, ASessionPathInAnyScriptIsSavedLoadedAndDeleted)
{
    // Folder and file names made of multi-byte UTF-8 sequences.
    const std::string folderName = "Sitzung \xc3\xa4\xce\xb4\xe6\x97\xa5";
    const std::string fileName = "caf\xc3\xa9 \xd0\xb6.dupsession";
    const std::string file = FDir / (folderName + "/" + fileName);
    MakeDirs(ParentFolder(file));
    TDuplicateGroup& g = NewGroup();
    Add(g, "/a", 1, 1, 1, 0, 1, false);
    Add(g, "/b", 1, 1, 1, 0, 2, true);
    const std::string before = Describe(&FFinder);

    EXPECT_TRUE(SaveSessionFile(file, &FFinder).Written);
    EXPECT_EQ(FolderNames(), (std::vector<std::string> {folderName}));
    EXPECT_EQ(FolderNames(ParentFolder(file)), (std::vector<std::string> {fileName}));
    const TSessionLoadResult loaded = LoadSessionFile(file, nullptr);
    EXPECT_TRUE(loaded.FileFound);
    EXPECT_EQ(Describe(loaded.Finder.get()), before);

    // Saving with no finder deletes the file and leaves its folder empty.
    EXPECT_FALSE(SaveSessionFile(file, nullptr).Written);
    EXPECT_TRUE(FolderNames(ParentFolder(file)).empty());
}

TEST_F(SessionTest, AMissingFileRestoresNothing)
{
    std::vector<std::string> log;
    const TSessionLoadResult r = LoadSessionFile(FFile, nullptr, [&](const std::string& s) { log.push_back(s); });
    EXPECT_FALSE(r.FileFound);
    EXPECT_FALSE(r.Finder);
    // A missing file is not an error: two log steps and no finder.
    EXPECT_EQ(
        log, (std::vector<std::string> {"LoadSessionFromFile: start", "LoadSessionFromFile: no session file, done"}));
}

TEST_F(SessionTest, LoadReportsItsStepsToTheLog)
{
    // Six lines are read. The trailing block count 0 adds nothing, so 1 group with 2 files is
    // parsed.
    WriteFile(FFile, "TSDUPSESSION2\tCRC32\r\n2\r\n2\r\n/a\t1\t1\t1\t1\t0\t1\t0\r\n/b\t1\t1\t1\t1\t0\t2\t0\r\n0\r\n");
    std::vector<std::string> log;
    const TSessionLoadResult r = LoadSessionFile(FFile, nullptr, [&](const std::string& s) { log.push_back(s); });
    EXPECT_EQ(log,
        (std::vector<std::string> {"LoadSessionFromFile: start", "LoadSessionFromFile: read 6 lines from disk",
            "LoadSessionFromFile: parsed into memory (1 groups, 2 files)"}));

    // A group of a single file is not kept: the finder exists but holds no groups.
    WriteFile(FFile, "TSDUPSESSION2\tCRC32\r\n1\r\n1\r\n/a\t1\t1\t1\t1\t0\t1\t0\r\n");
    log.clear();
    const TSessionLoadResult none = LoadSessionFile(FFile, nullptr, [&](const std::string& s) { log.push_back(s); });
    ASSERT_TRUE(none.Finder);
    EXPECT_TRUE(none.Finder->Groups().empty());
    EXPECT_EQ(log.back(), "LoadSessionFromFile: no groups to show, done");
}

TEST_F(SessionTest, AMillionFilesSaveAndLoad)
{
    // 500,000 groups of two make a million records. g % 1000 spreads them over 1,000 folders, and
    // index 2g+i+1 gives each record its own identity.
    for (int g = 0; g < 500000; ++g) {
        TDuplicateGroup& group = NewGroup();
        for (int i = 0; i < 2; ++i)
            Add(group,
                "/data/folder " + std::to_string(g % 1000) + "/file-" + std::to_string(g) + "-" + std::to_string(i), g,
                0x9E3779B9u * static_cast<uint32_t>(g), 2049, 0, static_cast<uint32_t>(2 * g + i + 1), i == 1);
    }
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    SaveSessionFile(FFile, &FFinder);
    const auto t1 = Clock::now();
    const TSessionLoadResult loaded = LoadSessionFile(FFile, [](const std::string&) { return false; });
    const auto t2 = Clock::now();
    // Timings for the benchmark note; the limits are left to Release builds run by hand.
    RecordProperty("save_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count()));
    RecordProperty("load_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t2 - t1).count()));
    ASSERT_TRUE(loaded.Finder);
    EXPECT_EQ(loaded.Finder->Files().size(), 1000000u);
    EXPECT_EQ(loaded.Finder->Groups().size(), 500000u);
    // Group 123456 lies in folder 123456 % 1000 = 456.
    EXPECT_EQ(loaded.Finder->Groups()[123456]->Files[1]->Path(), "/data/folder 456/file-123456-1");
    // Records of one folder share it, as after a scan: a thousand folders, not a million.
    std::set<const char*> folders;
    // Records that share their folder's storage yield the same data pointer, so 1,000 distinct
    // pointers means the folders are shared.
    for (const auto& rec : loaded.Finder->Files())
        folders.insert(rec->Folder().data());
    EXPECT_EQ(folders.size(), 1000u);
}

} // namespace
