/*
 * Tests the path checks, root lookup and size order of TDupFinder, and the parsing and wording of
 * IO error status lines. DescribePathProblems takes a path of 260 bytes or more as a long path and
 * any byte above 127 as a non-ASCII character. When both apply it joins the two reasons with "; ".
 * ParseIoErrorStatus splits an "ERROR_IO:" line at its first bar into a numeric code and a path.
 * WinErrorText shows codes it does not know as signed numbers.
 */
#include "DupFinder.h"

#include <gtest/gtest.h>

namespace {
struct PathCase {
    std::string Path;
    std::string Reason;
};

// Prints the byte count and the expected reason instead of the path, so a failing case is named
// "260 bytes: long path (260 chars)" rather than by 259 letters.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.Path.size() << " bytes: " << (c.Reason.empty() ? "fine" : c.Reason);
}

class PathProblems : public ::testing::TestWithParam<PathCase> { };

TEST_P(PathProblems, ReasonText)
{
    // Starts as "stale", so the clean cases prove that the call empties the reason rather than
    // leaving it alone.
    std::string reason = "stale";
    const bool flagged = TDupFinder::DescribePathProblems(GetParam().Path, reason);
    EXPECT_EQ(reason, GetParam().Reason);
    EXPECT_EQ(flagged, !GetParam().Reason.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, PathProblems,
    ::testing::Values(PathCase {"/" + std::string(258, 'a'), ""},
        PathCase {"/" + std::string(259, 'a'), "long path (260 chars)"},
        PathCase {"/caf\xc3\xa9", "non-ASCII character(s)"},
        PathCase {"/\xc3\xa9" + std::string(297, 'b'), "long path (300 chars); non-ASCII character(s)"},
        PathCase {"/plain/file.txt", ""}));

TEST(RootIndex, FirstMatchingRootWinsAndLettersCompareWithoutCase)
{
    TDupFinder f(TScanOptions {{"/data/", "/Data/Sub/", "/HOME/USER"}});
    // Ignoring case, this path matches both "/data/" and "/Data/Sub/", and the first root listed,
    // index 0, wins.
    EXPECT_EQ(f.GetRootIndex("/data/sub/x"), 0);
    EXPECT_EQ(f.GetRootIndex("/Home/User/y"), 2);
    // A path under no root gets 9999.
    EXPECT_EQ(f.GetRootIndex("/elsewhere"), 9999);
}

TEST(SizeOrder, LargerFirst)
{
    auto a = TFileRecord::FromPath("/a");
    auto b = TFileRecord::FromPath("/b");
    a->Size = 10;
    b->Size = 5;
    // Returns -1 when the first record is the larger, so larger sizes sort first.
    EXPECT_EQ(TDupFinder::CompareSizeDesc(*a, *b), -1);
    EXPECT_EQ(TDupFinder::CompareSizeDesc(*b, *a), 1);
    EXPECT_EQ(TDupFinder::CompareSizeDesc(*a, *a), 0);
}
} // namespace

#include "IoErrors.h"

namespace {
struct StatusCase {
    std::string Line;
    bool IsIo;
    uint32_t Code;
    std::string Path;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.Line; }

class IoStatusLines : public ::testing::TestWithParam<StatusCase> { };

TEST_P(IoStatusLines, CodeUpToTheFirstBarAndThePathAfterIt)
{
    uint32_t code = 99;
    std::string path = "stale";
    // ASSERT ends the case for a line that is not recognised, so code and path are only compared
    // for IO lines; their sentinels 99 and "stale" show they were written.
    ASSERT_EQ(ParseIoErrorStatus(GetParam().Line, code, path), GetParam().IsIo);
    if (GetParam().IsIo) {
        EXPECT_EQ(code, GetParam().Code);
        EXPECT_EQ(path, GetParam().Path);
    }
}

// The "ERROR_IO:" prefix is matched with case, an empty or non-numeric code gives 0 while the path
// is still taken, and the path keeps any later bars, as "/x|y".
INSTANTIATE_TEST_SUITE_P(Table, IoStatusLines,
    ::testing::Values(StatusCase {"ERROR_IO:2|/a/b", true, 2, "/a/b"},
        StatusCase {"ERROR_IO:32|/x|y", true, 32, "/x|y"}, StatusCase {"ERROR_IO:abc|/p", true, 0, "/p"},
        StatusCase {"ERROR_IO:|/p", true, 0, "/p"}, StatusCase {"ERROR_IO:536870917|/p", true, 536870917, "/p"},
        StatusCase {"Finished.", false, 0, ""}, StatusCase {"error_io:2|/p", false, 0, ""},
        // The code is a signed decimal number; what does not fit 32 bits is no number.
        StatusCase {"ERROR_IO:-5|/p", true, static_cast<uint32_t>(-5), "/p"},
        StatusCase {"ERROR_IO:+5|/p", true, 5, "/p"}, StatusCase {"ERROR_IO:+-5|/p", true, 0, "/p"},
        StatusCase {"ERROR_IO:-|/p", true, 0, "/p"}, StatusCase {"ERROR_IO:4294967298|/p", true, 0, "/p"},
        StatusCase {"ERROR_IO: 5|/p", true, 0, "/p"}));

TEST(WinErrorText, UnknownCodesShowTheSignedNumber)
{
    // 4294967291, the uint32 of -5, is printed as "-5".
    EXPECT_EQ(WinErrorText(static_cast<uint32_t>(-5)), "Windows System Error Code: -5");
    EXPECT_EQ(WinErrorText(0), "Windows System Error Code: 0");
    EXPECT_EQ(WinErrorText(1234), "Windows System Error Code: 1234");
}
} // namespace
