/*
 * Runs the finder over small temporary trees and checks which files end up together and in what
 * order. The areas covered are group order by size, hard links and overlapping roots counted once,
 * root order within a group, and when quick and full hashes get computed. Others are the byte
 * check against CRC-32 collisions, vanished and unreadable files, cancellation, long runs of one
 * size, read-ahead, and ordering a group by root. CrcTwin makes files with equal CRC-32 but
 * different bytes, which is what separates trusting the hash from comparing bytes. Most tests use
 * the fixture's Scan; some build Finder by hand to hook events or delete files between mapping and
 * grouping.
 */
#include "EngineFixture.h"
#include "Hash.h"

#include <map>
#ifdef _WIN32
#include "WidePath.h"

#include <windows.h>
#endif

namespace {
using Paths = std::vector<std::string>;
using GroupList = std::vector<Paths>;

// Flips the polynomial's 33 bits (reflected) at `offset`: CRC-32 cannot tell the two apart.
std::string CrcTwin(std::string s, size_t offset)
{
    // XORs a fixed five-byte pattern into s starting at offset, so offset + 5 must not exceed
    // s.size(). Callers use offset 40 in 100 bytes and offset 500 in 1000 bytes.
    const unsigned char d[5] = {0x41, 0x06, 0x71, 0xDB, 0x01};
    for (int i = 0; i < 5; ++i)
        s[offset + i] = static_cast<char>(s[offset + i] ^ d[i]);
    return s;
}

TEST_F(EngineTest, CrcTwinFixtureReallyCollides)
{
    const std::string a = PatternBytes(100, 1);
    const std::string b = CrcTwin(a, 40);
    // Guards that the XOR really changed the bytes; the next check then proves the equal CRC that
    // the collision tests depend on.
    ASSERT_NE(a, b);
    EXPECT_EQ(Crc32Update(a.data(), 100, 0), Crc32Update(b.data(), 100, 0));
}

TEST_F(EngineTest, EmptyFilesFormOneGroup)
{
    Put("a/e1", "");
    Put("a/e2", "");
    Put("a/e3", "");
    Put("a/x", "x");
    Scan({"a"});
    // The three empty files share size 0 and form one group; the one-byte file has no partner and
    // is left out.
    ASSERT_EQ(Finder->Groups().size(), 1u);
    EXPECT_EQ(Finder->Groups()[0]->Files.size(), 3u);
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(EngineTest, LargestSizesComeFirstAndGroupNumbersCountUp)
{
    Put("r/small1", "abc");
    Put("r/small2", "abc");
    Put("r/big1", PatternBytes(70000, 1));
    Put("r/big2", PatternBytes(70000, 1));
    Put("r/mid1", PatternBytes(500, 2));
    Put("r/mid2", PatternBytes(500, 2));
    // Built by hand so OnGroupFound is hooked before mapping. The int argument is the hash
    // algorithm, as in the hash tests.
    Finder = std::make_unique<TDupFinder>(0);
    std::vector<int> counts;
    std::vector<int64_t> sizes;
    Finder->Events().OnGroupFound = [&](TDuplicateGroup* g, int n) {
        counts.push_back(n);
        sizes.push_back(g->Files[0]->Size);
    };
    Finder->MapFiles({P("r")});
    Finder->FindDuplicates();
    // Group numbers run 1, 2, 3 in the order groups are announced, and their sizes come largest
    // first: 70000, then 500, then 3.
    EXPECT_EQ(counts, (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(sizes, (std::vector<int64_t> {70000, 500, 3}));
    // Once grouping ends, every mapped file's QuickHash holds kGroupDoneMark.
    for (const auto& f : Finder->Files())
        EXPECT_EQ(f->QuickHash, kGroupDoneMark) << f->Path();
}

TEST_F(EngineTest, HardLinksAloneNeverGroupAndNeverShareAGroup)
{
    Put("a/f", "same content");
#ifdef _WIN32
    ASSERT_TRUE(CreateHardLinkW(LongWidePath(P("a/f-link")).c_str(), LongWidePath(P("a/f")).c_str(), nullptr));
#else
    ASSERT_EQ(link(P("a/f").c_str(), P("a/f-link").c_str()), 0);
#endif
    // A file and its hard link are one file on disk, so on their own they form no group.
    Scan({"a"});
    EXPECT_TRUE(Finder->Groups().empty());

    // Adding a real copy gives a group of exactly two whose FileIndexLow values differ, so the
    // link and its target never both appear.
    Put("a/copy", "same content");
    Scan({"a"});
    ASSERT_EQ(Finder->Groups().size(), 1u);
    const auto& files = Finder->Groups()[0]->Files;
    EXPECT_EQ(files.size(), 2u);
    std::set<uint32_t> inodes;
    for (const TFileRecord* f : files)
        inodes.insert(f->FileIndexLow);
    EXPECT_EQ(inodes.size(), files.size());
}

TEST_F(EngineTest, OverlappingRootsDoNotPutOneFileTwiceInAGroup)
{
    Put("top/sub/x", "payload");
    Put("top/y", "payload");
    // top/sub is reached both as its own root and inside top. The group still holds x once,
    // checked through distinct (VolumeSerial, FileIndexLow) pairs.
    Scan({"top", "top/sub"});
    ASSERT_EQ(Finder->Groups().size(), 1u);
    std::set<std::pair<uint32_t, uint32_t>> ids;
    for (const TFileRecord* f : Finder->Groups()[0]->Files)
        ids.insert({f->VolumeSerial, f->FileIndexLow});
    EXPECT_EQ(ids.size(), Finder->Groups()[0]->Files.size());
    EXPECT_EQ(ids.size(), 2u);
}

TEST_F(EngineTest, FilesOfTheFirstListedRootComeFirst)
{
    Put("one/b", "twin");
    Put("two/a", "twin");
    Put("two/c", "twin");
    // With roots listed "two" then "one", one/b ends up last at position 2. Listing "one" first
    // moves it to the front.
    Scan({"two", "one"});
    auto g = Groups();
    ASSERT_EQ(g.size(), 1u);
    ASSERT_EQ(g[0].size(), 3u);
    EXPECT_EQ(g[0][2], "one/b");
    Scan({"one", "two"});
    ASSERT_EQ(Groups().size(), 1u);
    EXPECT_EQ(Groups()[0][0], "one/b");
}

TEST_F(EngineTest, RootWithTrailingSlashGivesSingleSeparators)
{
    Put("r/d/f1", "q");
    Put("r/f2", "q");
    // A root ending in '/' must not yield "//" in joined paths, and a file directly under it still
    // maps to root 0.
    Scan({P("r") + "/"});
    const auto groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    for (const auto& p : groups[0])
        EXPECT_EQ(p.find("//"), std::string::npos) << p;
    EXPECT_EQ(Finder->GetRootIndex(P("r/f2")), 0);
}

TEST_F(EngineTest, DifferentHeadsComputeOnlyQuickHashes)
{
    std::string a = PatternBytes(200000, 5), b = a;
    // Flipping byte 10 changes the 64 KiB head, so the quick hashes differ and the files drop out
    // before any full read.
    b[10] ^= 1;
    Put("r/a", a);
    Put("r/b", b);
    Scan({"r"});
    EXPECT_TRUE(Finder->Groups().empty());
    for (const auto& f : Finder->Files()) {
        EXPECT_NE(f->QuickHash, 0u);
        EXPECT_EQ(f->FullHash, 0u) << "no full read when the first 64 KiB differ";
    }
}

TEST_F(EngineTest, DifferenceInTheLastByteKeepsFilesApart)
{
    std::string a = PatternBytes(300000, 6), b = a;
    // Only the last byte of 300000 differs, well past the 64 KiB head. The full hash or byte check
    // must keep the files apart for both algorithms, with and without trustHash.
    b.back() ^= 0x80;
    Put("r/a", a);
    Put("r/b", b);
    for (int algo : {0, 1})
        for (bool trust : {false, true}) {
            Scan({"r"}, trust, algo);
            EXPECT_TRUE(Finder->Groups().empty()) << algo << trust;
        }
}

// Equal hashes with different bytes: trusting the hash groups them, the byte check does not,
// and the files stay free to join a true twin.
TEST_F(EngineTest, ByteCheckRejectsHashCollisionsThatTrustHashAccepts)
{
    const std::string a = PatternBytes(1000, 9);
    Put("r/1-a", a);
    Put("r/2-collider", CrcTwin(a, 500));
    Put("r/3-twin-of-collider", CrcTwin(a, 500));
    // With trustHash the equal CRC-32 values put all three files in one group.
    Scan({"r"}, true);
    ASSERT_EQ(Finder->Groups().size(), 1u);
    EXPECT_EQ(Finder->Groups()[0]->Files.size(), 3u);

    // Without trustHash the byte check drops 1-a, while the two identical colliders still group.
    // Sorting makes the check independent of order within the group.
    Scan({"r"}, false);
    ASSERT_EQ(Finder->Groups().size(), 1u);
    auto g = Groups()[0];
    std::sort(g.begin(), g.end());
    EXPECT_EQ(g, (Paths {"r/2-collider", "r/3-twin-of-collider"}));
}

TEST_F(EngineTest, SmallFilesAreReadOnceForBothHashes)
{
    // At 4096 bytes the file fits inside the 64 KiB head, so the quick read already covers it and
    // FullHash is set without a second pass.
    Put("r/a", PatternBytes(4096, 1));
    Put("r/b", PatternBytes(4096, 1));
    Scan({"r"}, true);
    ASSERT_EQ(Finder->Groups().size(), 1u);
    for (const auto& f : Finder->Files())
        EXPECT_NE(f->FullHash, 0u);
    // The budget is counted although no second read happened.
    EXPECT_EQ(Finder->Progress().TotalBytesRead(), 2 * 4096);
    // Processed bytes reach the total, so progress finishes complete.
    EXPECT_EQ(Finder->Progress().ProcessedBytes(), Finder->Progress().TotalBytes());
}

TEST_F(EngineTest, NoRootsOrSingleFilesGiveNoGroupsButBothStatusLines)
{
    // With no roots the walk still sends both status lines, reporting 0 files.
    Scan({});
    EXPECT_TRUE(Finder->Groups().empty());
    EXPECT_EQ(Status, (Paths {"Scanning directories to map files...", "Mapped 0 files. Filtering by exact sizes..."}));
    Put("r/only", "1");
    // The missing root is passed over: only r/only is mapped, so the count is 1 and it has no
    // partner to group with.
    Scan({"r", "missing-root"});
    EXPECT_TRUE(Finder->Groups().empty());
    EXPECT_EQ(Status.back(), "Mapped 1 files. Filtering by exact sizes...");
}

TEST_F(EngineTest, VanishedFileIsReportedPerAttemptAndNeverGrouped)
{
    Put("r/a", "12345");
    Put("r/b", "12345");
    Put("r/c", "12345");
    Finder = std::make_unique<TDupFinder>(0);
    RecordEvents(*Finder, Status);
    Finder->MapFiles({P("r")});
    // Deleted after mapping, so r/a still has a record but every read of it fails with code 2. The
    // scan is not cancelled and the other two still group.
    ASSERT_EQ(unlink(P("r/a").c_str()), 0);
    Finder->FindDuplicates();
    ASSERT_EQ(Groups().size(), 1u);
    EXPECT_EQ(Groups()[0].size(), 2u);
    const auto errors = ErrorLines();
    ASSERT_FALSE(errors.empty());
    for (const auto& e : errors)
        EXPECT_EQ(e, "ERROR_IO:2|" + P("r/a"));
    EXPECT_FALSE(Finder->Cancelled());
}

// A read error names the record it was read for, so a front end need not look it up by path;
// a direct call on a path of no record names none.
TEST_F(EngineTest, AReadErrorNamesItsRecord)
{
    Put("r/a", "12345");
    Put("r/b", "12345");
    Finder = std::make_unique<TDupFinder>(0);
    std::vector<TIoError> errors;
    Finder->Events().OnIoError = [&](const TIoError& e) { errors.push_back(e); };
    Finder->MapFiles({P("r")});
    // r/b vanishes after mapping, so each read error raised for it carries r/b's record.
    ASSERT_EQ(unlink(P("r/b").c_str()), 0);
    Finder->FindDuplicates();
    ASSERT_FALSE(errors.empty());
    for (const TIoError& e : errors) {
        EXPECT_EQ(e.Code, 2u);
        ASSERT_NE(e.Record, nullptr);
        EXPECT_EQ(e.Record->Path(), P("r/b"));
    }
    errors.clear();
    uint32_t h = 0;
    // HashFile called directly on a path has no record behind it, so its single error has a null
    // Record.
    EXPECT_FALSE(Finder->HashFile(P("r/b"), true, h));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Record, nullptr);
}

// Root is not stopped by permission bits, so the scan runs in a child that drops to nobody.
TEST_F(EngineTest, UnreadableFileIsReportedAndTheScanGoesOn)
{
    Put("r/a", "same bytes");
    Put("r/b", "same bytes");
    Put("r/secret", "same bytes");
#ifdef _WIN32
    // Held open by another without sharing: the system's own kind of unreadable file.
    const HANDLE held =
        CreateFileW(LongWidePath(P("r/secret")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string got;
    {
        TDupFinder f(0);
        f.Events().OnIoError = [&](const TIoError& e) {
            got += "ERROR_IO:" + std::to_string(e.Code) + "|" + e.Path + "\n";
        };
        f.MapFiles({P("r")});
        f.FindDuplicates();
        got += "groups=" + std::to_string(f.Groups().size()) +
            " size=" + std::to_string(f.Groups().empty() ? 0 : f.Groups()[0]->Files.size()) + "\n";
    }
    CloseHandle(held);
    // The held file is reported with code 32, and the other two files still form a group of two.
    EXPECT_NE(got.find("ERROR_IO:32|" + P("r/secret")), std::string::npos) << got;
    EXPECT_NE(got.find("groups=1 size=2"), std::string::npos) << got;
#else
    // secret loses every permission bit while the tree root is opened to 0755, so the nobody child
    // can walk r but not read secret.
    ASSERT_EQ(chmod(P("r/secret").c_str(), 0), 0);
    ASSERT_EQ(chmod(Tmp.Path().c_str(), 0755), 0);
    std::string got;
    ASSERT_TRUE(RunAsNobody(
        [&] {
            TDupFinder f(0);
            std::string out;
            f.Events().OnIoError = [&](const TIoError& e) {
                out += "ERROR_IO:" + std::to_string(e.Code) + "|" + e.Path + "\n";
            };
            f.MapFiles({P("r")});
            f.FindDuplicates();
            out += "groups=" + std::to_string(f.Groups().size()) +
                " size=" + std::to_string(f.Groups().empty() ? 0 : f.Groups()[0]->Files.size()) + "\n";
            return out;
        },
        got))
        << got;
    // Here the unreadable file is reported with code 5; the other two still form a group of two.
    EXPECT_NE(got.find("ERROR_IO:5|" + P("r/secret")), std::string::npos) << got;
    EXPECT_NE(got.find("groups=1 size=2"), std::string::npos) << got;
#endif
}

TEST_F(EngineTest, CancelAfterMappingKeepsOnlyEarlierGroups)
{
    Put("r/a1", PatternBytes(3000, 1));
    Put("r/a2", PatternBytes(3000, 1));
    Put("r/b1", PatternBytes(2000, 2));
    Put("r/b2", PatternBytes(2000, 2));
    Finder = std::make_unique<TDupFinder>(0);
    int announced = 0;
    Finder->Events().OnGroupFound = [&](TDuplicateGroup*, int) {
        ++announced;
        // Cancelling inside the first announcement keeps the 3000-byte group, announced first as
        // the larger. The 2000-byte pair is never announced.
        Finder->Cancel();
    };
    Finder->MapFiles({P("r")});
    Finder->FindDuplicates();
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(Finder->Groups().size(), 1u);
    EXPECT_EQ(Finder->Groups()[0]->Files[0]->Size, 3000);
}

TEST_F(EngineTest, ThreeCopiesMakeOneGroupWithTheFirstAsAnchor)
{
    Put("r/a", "triple");
    Put("r/b", "triple");
    Put("r/c", "triple");
    // r/d has the same 6-byte size but other bytes, so it drops out and only the three copies
    // group.
    Put("r/d", "other!");
    Scan({"r"});
    ASSERT_EQ(Groups().size(), 1u);
    EXPECT_EQ(Groups()[0].size(), 3u);
}
} // namespace

namespace {
// A long run (the indexed path): scattered copies, unique files and vanished files of one size.
TEST_F(EngineTest, LongRunFindsEveryGroupAndSkipsVanishedFiles)
{
    std::map<std::string, std::set<std::string>> expected;
    for (int g = 0; g < 12; ++g)
        for (int c = 0; c < 3; ++c) {
            const std::string name = "r/g" + std::to_string(g) + "-" + std::to_string(c);
            // Twelve groups of three 700-byte copies, each group with its own pattern. Eighty
            // unique files and two extra copies of group 0's bytes make one long run of the same
            // size.
            Put(name, PatternBytes(700, 1000 + g));
            expected["g" + std::to_string(g)].insert(name);
        }
    for (int u = 0; u < 80; ++u)
        Put("r/u" + std::to_string(u), PatternBytes(700, 5000 + u));
    Put("r/gone1", PatternBytes(700, 1000));
    Put("r/gone2", PatternBytes(700, 1000));
    Finder = std::make_unique<TDupFinder>(0);
    RecordEvents(*Finder, Status);
    Finder->MapFiles({P("r")});
    // Both extra copies of g0 vanish after mapping; they must not join g0, and their read errors
    // are the only ones expected.
    ASSERT_EQ(unlink(P("r/gone1").c_str()), 0);
    ASSERT_EQ(unlink(P("r/gone2").c_str()), 0);
    Finder->FindDuplicates();

    // Compared as sets of sets, so neither group order nor file order within a group matters.
    std::set<std::set<std::string>> got, want;
    for (const auto& g : Groups())
        got.insert(std::set<std::string>(g.begin(), g.end()));
    for (const auto& [k, v] : expected)
        want.insert(v);
    EXPECT_EQ(got, want);
    const auto errors = ErrorLines();
    // At least two errors, since each vanished file is reported once or more.
    EXPECT_GE(errors.size(), 2u);
    for (const auto& e : errors)
        EXPECT_TRUE(e == "ERROR_IO:2|" + P("r/gone1") || e == "ERROR_IO:2|" + P("r/gone2")) << e;
}
} // namespace

namespace {
// Reading ahead is a hint only: with and without it a run gives the same groups in the same
// order and the same messages in the same order. A file that vanished is reported once.
TEST_F(EngineTest, ReadAheadChangesNothingButSpeed)
{
    for (int k = 0; k < 90; ++k) {
        // A k divisible by 7 gets pattern 1 (0, 7, 14, ...); otherwise a k divisible by 11 gets
        // pattern 2 (11, 22, 33, ...); every other k gets its own pattern. With r/vanishing on
        // pattern 1 and the two zero files, this yields three groups.
        const int content = k % 7 == 0 ? 1 : k % 11 == 0 ? 2 : 100 + k; // two spread-out groups
        Put("r/f" + std::to_string(k), PatternBytes(300, static_cast<uint32_t>(content)));
    }
    Put("r/vanishing", PatternBytes(300, 1));
    Put("r/zero-a", std::string(300, '\0'));
    Put("r/zero-b", std::string(300, '\0'));
    struct Outcome {
        std::vector<std::vector<std::string>> Groups;
        std::vector<std::string> Status;
    };
    // Both runs start from one mapping, so they meet the files in the same order whatever order
    // the file system lists them in (tmpfs lists a re-created file elsewhere).
    TDupFinder mapped(0);
    // mapped records r/vanishing before it is removed, so both runs carry a record whose file is
    // gone.
    mapped.MapFiles({P("r")});
    unlink(P("r/vanishing").c_str());
    auto run = [&](bool readAhead, bool trust) {
        // Each run adopts clones of the same records in place of walking, so read-ahead is the
        // only difference between the two runs of one trust setting.
        Finder = std::make_unique<TDupFinder>(TScanOptions {{P("r")}, 0, trust, readAhead});
        for (const auto& r : mapped.Files())
            Finder->AdoptRecord(r->Clone());
        Status.clear();
        RecordEvents(*Finder, Status);
        Finder->FindDuplicates();
        return Outcome {Groups(), Status};
    };
    for (bool trust : {false, true}) {
        const Outcome plain = run(false, trust);
        const Outcome ahead = run(true, trust);
        EXPECT_EQ(ahead.Groups, plain.Groups);
        EXPECT_EQ(ahead.Status, plain.Status);
        EXPECT_EQ(plain.Groups.size(), 3u);
        // r/vanishing yields exactly one code-2 line per run, with or without read-ahead.
        EXPECT_EQ(std::count_if(plain.Status.begin(), plain.Status.end(),
                      [](const std::string& s) { return s.rfind("ERROR_IO:2|", 0) == 0; }),
            1);
    }
}
} // namespace

namespace {
// Files of the first-listed root first. Small groups follow the exchange procedure exactly
// (ties end up in the order it leaves); huge ones keep the found order within a root.
TEST(RootOrder, ExchangeProcedureForSmallGroupsStableOrderForHugeOnes)
{
    // Roots are "/a/" then "/B/"; the test expects the "/a/" files to lead each group.
    TDupFinder f(TScanOptions {{"/a/", "/B/"}});
    std::vector<std::unique_ptr<TFileRecord>> recs;
    auto group = [&](const std::vector<std::string>& paths) {
        TDuplicateGroup g;
        for (const auto& p : paths) {
            recs.push_back(TFileRecord::FromPath(p));
            g.Files.push_back(recs.back().get());
        }
        return g;
    };
    auto paths = [](const TDuplicateGroup& g) {
        std::vector<std::string> out;
        for (const TFileRecord* r : g.Files)
            out.push_back(r->Path());
        return out;
    };
    TDuplicateGroup small = group({"/b/1", "/b/2", "/b/3", "/a/4"});
    f.OrderGroupByRoot(small);
    // The single /a/ file moves to the front, and the three /b/ files end in the order the
    // exchange leaves: 2, 3, 1, not 1, 2, 3.
    EXPECT_EQ(paths(small), (std::vector<std::string> {"/a/4", "/b/2", "/b/3", "/b/1"}));

    std::vector<std::string> huge;
    // 3000 files, with 1500 under /b/ listed before 1500 under /a/. At this size each root's files
    // keep their found order: /a/0 to /a/1499, then /b/0 to /b/1499.
    for (int k = 0; k < 1500; ++k)
        huge.push_back("/b/" + std::to_string(k));
    for (int k = 0; k < 1500; ++k)
        huge.push_back("/a/" + std::to_string(k));
    TDuplicateGroup big = group(huge);
    f.OrderGroupByRoot(big);
    const auto got = paths(big);
    for (int k = 0; k < 1500; ++k) {
        EXPECT_EQ(got[static_cast<size_t>(k)], "/a/" + std::to_string(k));
        EXPECT_EQ(got[static_cast<size_t>(1500 + k)], "/b/" + std::to_string(k));
    }
}
} // namespace
