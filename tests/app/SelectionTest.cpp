/*
 * Checks the three selection buttons against rows built by hand instead of by a scan. Each case
 * gives the starting path, status and mark of each row, the button to click, the status and mark
 * expected for each row afterwards, and the expected status-label text. Rows under the folder
 * locked in SetUp must keep the locked status and stay unmarked, whichever button is clicked.
 */
#include "AppTestSupport.h"

#include "DupFinder.h"

#include <QLabel>
#include <QPushButton>

namespace {
// Rows in a locked and a free directory with given statuses and marks.
struct RowState {
    const char* Path;
    const char* Status;
    // The mark is set apart from the status, so a case can pair a failure status with a mark.
    bool Marked;
};

struct SelectionCase {
    const char* Name;
    const char* Button;
    std::vector<RowState> Before;
    std::vector<std::pair<std::string, bool>> After; // status and mark per row
    // Expected LblStatus text after the click; when files are selected, it also shows a byte
    // total.
    const char* Count;
};

class SelectionTest : public WindowTest, public ::testing::WithParamInterface<SelectionCase> {
protected:
    void SetUp() override
    {
        Form = Open();
        // Adds "/locked" as a locked folder and rebuilds the locks, so rows under that folder
        // count as locked before the test adds any rows.
        Form->Folders().Append("/locked", true);
        Form->Folders().RebuildLocks();
    }
    void TearDown() override { Form.reset(); }

    // Owns the records that the rows point to. It is declared before Form, so Form is destroyed
    // first, while the records still exist.
    std::vector<std::unique_ptr<TFileRecord>> Records;
    std::unique_ptr<TForm1> Form;
};

TEST_P(SelectionTest, SetsMarksAndStatusesOutsideLockedDirectories)
{
    std::vector<TResultRow> before;
    for (const RowState& s : GetParam().Before) {
        auto rec = TFileRecord::FromPath(s.Path);
        rec->Marked = s.Marked;
        // The row keeps a raw pointer to the record; ownership then moves into Records, which
        // keeps the pointer valid.
        before.push_back({rec.get(), 1, StateNamed(s.Status)});
        Records.push_back(std::move(rec));
    }
    TResultsModel& results = ResultsOf(*Form);
    results.Append(std::move(before));
    Form->findChild<QPushButton*>(GetParam().Button)->click();
    const std::vector<TResultRow>& rows = results.Rows();
    ASSERT_EQ(rows.size(), GetParam().After.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(StatusOf(rows[i]), GetParam().After[i].first) << "row " << i;
        EXPECT_EQ(rows[i].FileRec->Marked, GetParam().After[i].second) << "row " << i;
    }
    // The byte total in these labels is 0 B for these records; deselect all shows only the count.
    EXPECT_EQ(Form->findChild<QLabel*>("LblStatus")->text().toStdString(), GetParam().Count);
}

// Select all overwrites failure and mismatch statuses with marked. The third case writes the
// locked path in upper case, so lock matching is expected to ignore case. Invert flips rows by
// their mark: the unmarked unreadable row becomes marked, and the marked failed-recycle row
// becomes unmarked. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Buttons, SelectionTest,
    ::testing::Values(SelectionCase {"SelectAllOverwritesFailuresAndSkipsLockedRows", "BtnSelectAll",
                          {{"/locked/a", kStatusLocked, false}, {"/free/b", kStatusFailedMove, true},
                              {"/free/c", kStatusMismatch, false}, {"/free/d", kStatusUnmarked, false}},
                          {{kStatusLocked, false}, {kStatusMarked, true}, {kStatusMarked, true}, {kStatusMarked, true}},
                          "3 file(s) selected, 0 B"},
        SelectionCase {"DeselectAllLeavesTheLockedStatus", "BtnDeselectAll",
            {{"/locked/a", kStatusLocked, false}, {"/free/b", kStatusMismatch, false}, {"/free/c", kStatusMarked, true},
                {"/free/d", kStatusFailedDelete, true}},
            {{kStatusLocked, false}, {kStatusUnmarked, false}, {kStatusUnmarked, false}, {kStatusUnmarked, false}},
            "0 file(s) selected"},
        SelectionCase {"InvertSelectionFlipsFreeRowsOnly", "BtnInvertSelection",
            {{"/LOCKED/a", kStatusLocked, false}, {"/free/b", kStatusMarked, true},
                {"/free/c", kStatusUnreadable, false}, {"/free/d", kStatusFailedRecycle, true}},
            {{kStatusLocked, false}, {kStatusUnmarked, false}, {kStatusMarked, true}, {kStatusUnmarked, false}},
            "1 file(s) selected, 0 B"}),
    [](const auto& info) { return std::string(info.param.Name); });
} // namespace
