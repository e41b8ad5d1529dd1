// Session files as a crash, an older version or a hand edit may leave them: the loader shows
// what it can and never fails on content.
#include "SessionTestUtil.h"

#include <gtest/gtest.h>

namespace {

// The header as saved: the magic word, a tab, then the hash algorithm name.
const std::string H = "TSDUPSESSION2\tCRC32";

// A file line of size 9, hashes 1 and 100, volume 5, inode low `low`.
std::string F(const std::string& path, const std::string& low, const std::string& mark = "0")
{
    // The last field is the mark: "1" shows as M in Describe, and "0" as -.
    return path + "\t9\t1\t100\t5\t0\t" + low + "\t" + mark;
}

// Ends every line, the last included, with CR LF, as the saver writes.
std::string Crlf(std::initializer_list<std::string> lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

// The two files of the usual group as Describe prints them, with or without hashes.
const std::string AB = "[/a 9 1 100 5 0 11 -, /b 9 1 100 5 0 12 M]";
// The same group once its hash fields are cleared to 0, as happens when the header does not name
// CRC32 exactly.
const std::string ABNoHash = "[/a 9 0 0 5 0 11 -, /b 9 0 0 5 0 12 M]";
// A block: its file count 2, then the two lines, with b marked.
const std::string GroupAB = "2\r\n" + F("/a", "11") + "\r\n" + F("/b", "12", "1") + "\r\n";

struct Case {
    const char* name;
    std::string content;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MalformedSessionTest : public ::testing::TestWithParam<Case> { };

// The file always exists here, so FileFound must hold. Describe gives "none" for no finder and ""
// for a finder with no groups. Consistency is checked only when a finder comes back.
TEST_P(MalformedSessionTest, RestoresWhatTheRulesAllow)
{
    TempDir dir;
    WriteFile(dir / "s.dupsession", GetParam().content);
    const TSessionLoadResult r = LoadSessionFile(dir / "s.dupsession", nullptr);
    EXPECT_TRUE(r.FileFound);
    EXPECT_EQ(Describe(r.Finder.get()), GetParam().expected);
    if (r.Finder) {
        EXPECT_TRUE(Consistent(*r.Finder));
    }
}

// Layout: a header, a group count, then per group a file count followed by that many tab-separated
// lines. A zero, negative or non-numeric group count restores nothing. LF, CR and CR LF endings
// all load. Short lines are skipped but counted toward their block. A group left with one file is
// dropped. A repeated path or identity is kept once, except where an identity is unknown (volume
// 0, index 0). Empty paths, and paths containing a NUL byte, are dropped.
INSTANTIATE_TEST_SUITE_P(Files, MalformedSessionTest,
    ::testing::Values(Case {"WellFormed", Crlf({H, "1"}) + GroupAB, AB}, Case {"EmptyFile", "", "none"},
        Case {"HeaderOnly", Crlf({H}), "none"}, Case {"GroupCountZero", Crlf({H, "0"}) + GroupAB, "none"},
        Case {"GroupCountNotANumber", Crlf({H, "one"}) + GroupAB, "none"},
        Case {"GroupCountNegative", Crlf({H, "-3"}) + GroupAB, "none"},
        Case {"LineFeedEndings", H + "\n1\n2\n" + F("/a", "11") + "\n" + F("/b", "12", "1") + "\n", AB},
        Case {"CarriageReturnEndings", H + "\r1\r2\r" + F("/a", "11") + "\r" + F("/b", "12", "1"), AB},
        Case {"MurmurHeaderClearsHashes", Crlf({"TSDUPSESSION2\tMURMUR3", "1"}) + GroupAB, ABNoHash},
        Case {"AlgorithmNameIsCaseSensitive", Crlf({"TSDUPSESSION2\tcrc32", "1"}) + GroupAB, ABNoHash},
        Case {"HeaderWithoutAlgorithmClearsHashes", Crlf({"TSDUPSESSION2", "1"}) + GroupAB, ABNoHash},
        Case {"HeaderWithMoreFieldsStillTrusted", Crlf({H + "\textra", "1"}) + GroupAB, AB},
        Case {"MagicWordIsNotExamined", Crlf({"ANYTHING\tCRC32", "1"}) + GroupAB, AB},
        Case {"OlderLayoutWithoutHeader", Crlf({"1"}) + GroupAB, ABNoHash},
        Case {"BlockOfOneSkipsItsLine", Crlf({H, "2", "1", F("/lonely", "10", "1")}) + GroupAB, AB},
        Case {"BlockOfZeroSkipsNothing", Crlf({H, "2", "0"}) + GroupAB, AB},
        Case {"BlockCountNotANumberReadsAsZero", Crlf({H, "2", "many"}) + GroupAB, AB},
        Case {"SevenFieldsMeanUnmarked", Crlf({H, "1", "2", F("/a", "11"), "/b\t9\t1\t100\t5\t0\t12"}),
            "[/a 9 1 100 5 0 11 -, /b 9 1 100 5 0 12 -]"},
        Case {"ExtraFieldsAreIgnored", Crlf({H, "1", "2", F("/a", "11") + "\tmore", F("/b", "12", "1") + "\t\t"}), AB},
        Case {"ShortLineIsSkippedButCounted",
            Crlf({H, "2", "3", F("/a", "11"), "/short\t9\t1", F("/b", "12", "1"), "2", F("/c", "13"), F("/d", "14")}),
            AB + "[/c 9 1 100 5 0 13 -, /d 9 1 100 5 0 14 -]"},
        Case {"FileEndsInsideTheBlocks", Crlf({H, "5", "3", F("/a", "11"), F("/b", "12", "1")}), AB},
        Case {"FileEndsInsideALine", Crlf({H, "1", "2", F("/a", "11")}) + "/b\t9\t1\t100\t5\t0\t12\t1", AB},
        // The finder exists but holds no group: an empty list.
        Case {"FileCutInsideTheLastLineLosesThatFile", Crlf({H, "1", "2", F("/a", "11")}) + "/b\t9\t1\t10", ""},
        Case {"CountsOfBillions", Crlf({H, "4000000000", "3000000000", F("/a", "11"), F("/b", "12", "1")}), AB},
        Case {"NumberRules",
            Crlf({H, "1", "8", "/s1\t 42\t-1\t4294967297\t4294967295\t0\t1\t2",
                "/s2\t42 \t+7\t0x10\t4294967296\t-1\t2\t-1", "/s3\t+42\t 7\t99999999999999999999\t1\t1\t3\tx",
                "/s4\t-5\t+-1\t--1\t1\t1\t4\t", "/s5\t4x\t\t\t1\t1\t5\t 1", "/s6\t\t1\t1\t1\t1\t6\t1 ",
                "/s7\t9223372036854775807\t1\t1\t1\t1\t7\t+0", "/s8\t-9223372036854775808\t1\t1\t1\t1\t8\t-0"}),
            "[/s1 42 4294967295 1 4294967295 0 1 M, /s2 0 7 0 0 0 2 M, /s3 42 7 0 1 1 3 -, /s4 -5 0 0 1 1 4 -, "
            "/s5 0 0 0 1 1 5 M, /s6 0 1 1 1 1 6 -, /s7 9223372036854775807 1 1 1 1 7 -, "
            "/s8 -9223372036854775808 1 1 1 1 8 -]"},
        Case {"GroupLeftWithOneFileIsDropped", Crlf({H, "2", "2", F("/a", "11"), "/short"}) + GroupAB, AB},
        Case {"SamePathTwiceInAGroupIsKeptOnce", Crlf({H, "1", "3", F("/a", "11"), F("/a", "11"), F("/b", "12", "1")}),
            AB},
        Case {
            "SamePathInALaterGroupIsDropped", Crlf({H, "2"}) + GroupAB + Crlf({"2", F("/a", "11"), F("/c", "13")}), AB},
        Case {"SameIdentityUnderAnotherNameIsDropped",
            Crlf({H, "1", "3", F("/a", "11"), F("/link", "11"), F("/b", "12", "1")}), AB},
        Case {"UnknownIdentitiesAreNotCompared",
            Crlf({H, "1", "2", "/a\t9\t1\t1\t0\t0\t0\t0", "/b\t9\t1\t1\t0\t0\t0\t0"}),
            "[/a 9 1 1 0 0 0 -, /b 9 1 1 0 0 0 -]"},
        Case {"EmptyPathIsDropped", Crlf({H, "1", "3", F("", "10"), F("/a", "11"), F("/b", "12", "1")}), AB},
        Case {"PathWithANulByteIsDropped",
            Crlf({H, "1", "3", F(std::string("/a\0.x", 5), "10"), F("/a", "11"), F("/b", "12", "1")}), AB},
        Case {"ByteOrderMarkMakesTheFirstLineAHeader", "\xEF\xBB\xBF" + Crlf({"1"}) + GroupAB, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Random bytes, long lines and huge counts: no crash, and what comes back is consistent.
TEST(HostileSessionTest, GarbageNeverBreaksTheLoader)
{
    TempDir dir;
    const std::string file = dir / "s.dupsession";
    std::vector<std::string> contents;
    // Forty files of pure pattern bytes, of lengths 97, 194, … up to 3880.
    for (uint32_t seed = 1; seed <= 40; ++seed)
        contents.push_back(PatternBytes(seed * 97, seed));
    // Twenty files with a valid header, then a garbage block, then a well-formed group, so the
    // parser must recover after garbage.
    for (uint32_t seed = 1; seed <= 20; ++seed)
        contents.push_back(Crlf({H, "3"}) + PatternBytes(seed * 50, seed) + "\r\n" + GroupAB);
    // Two paths of 1 MiB each.
    contents.push_back(Crlf({H, "1", "2", F(std::string(1 << 20, 'p'), "1"), F(std::string(1 << 20, 'q'), "2")}));
    // Counts at the int64 maximum must not make the loader reserve or loop that far.
    contents.push_back(Crlf({H, "9223372036854775807", "9223372036854775807"}) + GroupAB);
    contents.push_back(Crlf({H, "1", "2", std::string(1 << 20, '\t'), std::string(1 << 20, '\r')}));
    for (const std::string& c : contents) {
        WriteFile(file, c);
        // The predicate locks nothing, so marks are never cleared by it.
        const TSessionLoadResult r = LoadSessionFile(file, [](const std::string&) { return false; });
        if (r.Finder) {
            EXPECT_TRUE(Consistent(*r.Finder));
        }
    }
    // Index 60 is the 1 MiB path case: 40 pattern files plus 20 recovery files come before it.
    WriteFile(file, contents[60]);
    const TSessionLoadResult big = LoadSessionFile(file, nullptr);
    ASSERT_TRUE(big.Finder);
    ASSERT_EQ(big.Finder->Files().size(), 2u);
    // The path survives at its full 1,048,576 bytes.
    EXPECT_EQ(big.Finder->Groups()[0]->Files[0]->Path().size(), 1u << 20);
}

} // namespace
