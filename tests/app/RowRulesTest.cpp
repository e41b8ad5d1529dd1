/*
 * Checks the rules that mark, unmark, invert, toggle, lock and set verdicts on result rows, using
 * a lock test that treats any path starting with "/L/" as a locked folder. A table of RuleCase
 * entries drives one parameterized test. Each case builds a record from its path, sets the
 * record's mark, wraps it in a row with a starting state and applies one rule. It then checks the
 * rule's change flag, the resulting state and the record's mark. Separate tests cover the state
 * NewRow picks, rows that hold no file record, and each state's display text.
 */
#include "ResultRows.h"

#include "DupFinder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// rfind with position 0 matches only at the start, so "/L/a" counts as locked while "/f/L/a" would
// not.
bool LockedBelowL(const TFileRecord& file) { return file.Path().rfind("/L/", 0) == 0; }

// One rule applied to one row: where the file lies, its state and mark before and after, and
// whether the rule reports a change.
struct RuleCase {
    const char* Name;
    // Returns whether the rule changed the row; the lambdas below adapt every rule to this one
    // signature.
    std::function<bool(TResultRow&)> Rule;
    const char* Path;
    TRowState Before;
    bool MarkedBefore;
    TRowState After;
    bool MarkedAfter;
    bool Changed;
};

class RowRuleTest : public ::testing::TestWithParam<RuleCase> { };

TEST_P(RowRuleTest, SetsStateAndMark)
{
    const RuleCase& c = GetParam();
    auto rec = TFileRecord::FromPath(c.Path);
    rec->Marked = c.MarkedBefore;
    // The row only points at the record, so rec must outlive row, which holds within this test
    // body.
    TResultRow row {rec.get(), 1, c.Before};
    EXPECT_EQ(c.Rule(row), c.Changed);
    // Comparing through StateText makes a failing case print the states' texts rather than raw
    // enum values.
    EXPECT_EQ(StateText(row.State), std::string(StateText(c.After)));
    EXPECT_EQ(rec->Marked, c.MarkedAfter);
}

const auto kMark = [](TResultRow& r) { return MarkRow(r, LockedBelowL); };
const auto kUnmark = [](TResultRow& r) { return UnmarkRow(r); };
const auto kInvert = [](TResultRow& r) { return InvertRow(r, LockedBelowL); };
// Only Toggled counts as a change here, so NoFile or any other toggle result reads as false.
const auto kToggle = [](TResultRow& r) { return ToggleRow(r, LockedBelowL) == TToggleResult::Toggled; };
const auto kLocks = [](TResultRow& r) { return ApplyLocks(r, LockedBelowL); };
const auto kMismatch = [](TResultRow& r) { return SetVerdict(r, TRowState::Mismatch); };

using S = TRowState;
// The last argument names each instance after the case's Name, so the names must stay unique and
// usable as gtest test names.
INSTANTIATE_TEST_SUITE_P(Rules, RowRuleTest,
    ::testing::Values(RuleCase {"MarkOverwritesAFailure", kMark, "/f/a", S::FailedMove, true, S::Marked, true, true},
        RuleCase {"MarkSkipsLocked", kMark, "/L/a", S::Locked, false, S::Locked, false, false},
        RuleCase {"MarkTwiceIsNoChange", kMark, "/f/a", S::Marked, true, S::Marked, true, false},
        RuleCase {"UnmarkKeepsLocked", kUnmark, "/L/a", S::Locked, false, S::Locked, false, false},
        RuleCase {"UnmarkClearsAFailure", kUnmark, "/f/a", S::FailedDelete, true, S::Unmarked, false, true},
        RuleCase {"InvertUnreadable", kInvert, "/f/a", S::Unreadable, false, S::Marked, true, true},
        RuleCase {"InvertSkipsLocked", kInvert, "/L/a", S::Locked, false, S::Locked, false, false},
        RuleCase {"ToggleUnmarksAFailure", kToggle, "/f/a", S::FailedRecycle, true, S::Unmarked, false, true},
        // A file marked before its folder was locked can still be unmarked by a click.
        RuleCase {"ToggleUnmarksInLockedFolder", kToggle, "/L/a", S::Marked, true, S::Unmarked, false, true},
        RuleCase {"ToggleRefusesToMarkLocked", kToggle, "/L/a", S::Unmarked, false, S::Unmarked, false, false},
        RuleCase {"LockTakesTheMark", kLocks, "/L/a", S::Marked, true, S::Locked, false, true},
        RuleCase {"UnlockLeavesUnmarked", kLocks, "/f/a", S::Locked, false, S::Unmarked, false, true},
        RuleCase {"LocksLeaveOthers", kLocks, "/f/a", S::Mismatch, false, S::Mismatch, false, false},
        RuleCase {"VerdictTakesTheMark", kMismatch, "/f/a", S::Marked, true, S::Mismatch, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RowRulesTest, NewRowsAndRowsWithoutAFile)
{
    auto marked = TFileRecord::FromPath("/f/m");
    marked->Marked = true;
    auto locked = TFileRecord::FromPath("/L/l");
    locked->Marked = true;
    auto plain = TFileRecord::FromPath("/f/p");
    EXPECT_EQ(NewRow(marked.get(), 3, LockedBelowL).State, TRowState::Marked);
    EXPECT_EQ(NewRow(locked.get(), 3, LockedBelowL).State, TRowState::Locked);
    EXPECT_FALSE(locked->Marked);
    EXPECT_EQ(NewRow(plain.get(), 3, LockedBelowL).State, TRowState::Unmarked);
    EXPECT_EQ(NewRow(plain.get(), 3, LockedBelowL).GroupNo, 3);

    // A row without a file record: every rule reports no change, toggle reports NoFile, and
    // IsRowMarked is false even though the row's state is Marked.
    TResultRow empty {nullptr, 1, TRowState::Marked};
    EXPECT_FALSE(MarkRow(empty, LockedBelowL));
    EXPECT_FALSE(UnmarkRow(empty));
    EXPECT_FALSE(InvertRow(empty, LockedBelowL));
    EXPECT_EQ(ToggleRow(empty, LockedBelowL), TToggleResult::NoFile);
    EXPECT_FALSE(ApplyLocks(empty, LockedBelowL));
    EXPECT_FALSE(SetVerdict(empty, TRowState::Unreadable));
    EXPECT_FALSE(IsRowMarked(empty));
}

TEST(RowRulesTest, EachStateShowsItsText)
{
    // An added state needs its own pair here for its text to be checked.
    const std::pair<TRowState, const char*> texts[] = {{TRowState::Unmarked, "Unmarked"},
        {TRowState::Marked, "Marked for Action"}, {TRowState::Locked, "LOCKED (Read-Only)"},
        {TRowState::FailedDelete, "FAILED TO DELETE"}, {TRowState::FailedRecycle, "FAILED TO RECYCLE"},
        {TRowState::FailedMove, "FAILED TO MOVE"}, {TRowState::Mismatch, "MISMATCH (Unchecked)"},
        {TRowState::Unreadable, "UNREADABLE / OFFLINE"}};
    for (const auto& [state, text] : texts)
        EXPECT_STREQ(StateText(state), text);
}
} // namespace
