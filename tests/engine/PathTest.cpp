#include "DupFinder.h"

#include <gtest/gtest.h>

namespace {
struct PathCase {
    std::string Path;
    std::string Reason;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.Path.size() << " bytes: " << (c.Reason.empty() ? "fine" : c.Reason); }

class PathProblems : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathProblems, ReasonText)
{
    std::string reason = "stale";
    const bool flagged = TDupFinder::DescribePathProblems(GetParam().Path, reason);
    EXPECT_EQ(reason, GetParam().Reason);
    EXPECT_EQ(flagged, !GetParam().Reason.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, PathProblems,
    ::testing::Values(PathCase{"/" + std::string(258, 'a'), ""},
        PathCase{"/" + std::string(259, 'a'), "long path (260 chars)"},
        PathCase{"/caf\xc3\xa9", "non-ASCII character(s)"},
        PathCase{"/\xc3\xa9" + std::string(297, 'b'), "long path (300 chars); non-ASCII character(s)"},
        PathCase{"/plain/file.txt", ""}));

TEST(RootIndex, FirstMatchingRootWinsAndLettersCompareWithoutCase)
{
    TDupFinder f(0);
    f.FRootKeys = {"/DATA/", "/DATA/SUB/", "/HOME/USER"};
    EXPECT_EQ(f.GetRootIndex("/data/sub/x"), 0);
    EXPECT_EQ(f.GetRootIndex("/Home/User/y"), 2);
    EXPECT_EQ(f.GetRootIndex("/elsewhere"), 9999);
}

TEST(SizeOrder, LargerFirst)
{
    TFileRecord a, b;
    a.Size = 10;
    b.Size = 5;
    EXPECT_EQ(TDupFinder::CompareSizeDesc(a, b), -1);
    EXPECT_EQ(TDupFinder::CompareSizeDesc(b, a), 1);
    EXPECT_EQ(TDupFinder::CompareSizeDesc(a, a), 0);
}
} // namespace
