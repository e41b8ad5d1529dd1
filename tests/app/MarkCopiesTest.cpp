#include "ActionTestSupport.h"

#include "DupFinder.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {
void SetModified(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct KeepCase {
    const char* Name;
    const char* Action;
    // Which of the three free copies (first in folder order, newest, oldest) stays unmarked.
    int Kept;
};

// One group of three copies in an unlocked folder (the first listed is neither newest nor
// oldest) and one group with a copy in a locked folder, which always keeps that copy.
class MarkCopiesTest : public ActionWindowTest, public ::testing::WithParamInterface<KeepCase> {
protected:
    void SetUp() override
    {
        ActionWindowTest::SetUp();
        Form->Folders().Append(TreeDir("a"), false);
        Form->Folders().Append(TreeDir("b"), false);
        Form->Folders().Append(TreeDir("locked"), true);
        const std::string one = PatternBytes(900, 1);
        Free = {TreeFile("a/x", one), TreeFile("b/newest", one), TreeFile("b/oldest", one)};
        SetModified(Free[0], 1700000000);
        SetModified(Free[1], 1800000000);
        SetModified(Free[2], 1600000000);
        const std::string two = PatternBytes(800, 2);
        Other = TreeFile("a/y", two);
        Locked = TreeFile("locked/y", two);
        SetModified(Other, 1600000000);
        SetModified(Locked, 1800000000);
        ScanToEnd();
    }
    std::vector<std::string> Free;
    std::string Other, Locked;
};

TEST_P(MarkCopiesTest, KeepsOneOfEachGroupAndNeverMarksALockedFile)
{
    Find<QAction>(*Form, GetParam().Action)->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StatusOf(Row(Free[static_cast<size_t>(i)])), i == GetParam().Kept ? kStatusUnmarked : kStatusMarked)
            << Free[static_cast<size_t>(i)];
    EXPECT_EQ(StatusOf(Row(Locked)), kStatusLocked);
    EXPECT_FALSE(Row(Locked).FileRec->Marked);
    EXPECT_EQ(StatusOf(Row(Other)), kStatusMarked) << "the group keeps its locked copy, whatever its date";
    EXPECT_EQ(ResultsOf(*Form).MarkedCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Rules, MarkCopiesTest,
    ::testing::Values(KeepCase {"First", "MnuKeepFirst", 0}, KeepCase {"Newest", "MnuKeepNewest", 1},
        KeepCase {"Oldest", "MnuKeepOldest", 2}),
    [](const auto& info) { return std::string(info.param.Name); });
} // namespace
