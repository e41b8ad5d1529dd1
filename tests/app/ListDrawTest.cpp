#include "AppTestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

namespace {
// The shown window, whose list has its real width.
class ColumnsTest : public WindowTest {
protected:
    void SetUp() override
    {
        Form = Open();
        Form->show();
        // As wide as the window opens on a usual screen (the test screen may be narrower).
        ResizeWindow(1024);
    }
    void TearDown() override { Form.reset(); }
    int Width(int c) const { return Find<QTableView>(*Form, "ListDups")->columnWidth(c); }
    int Total() const
    {
        int t = 0;
        for (int c = 0; c < TResultsModel::ColumnCount; ++c)
            t += Width(c);
        return t;
    }
    int Client() const { return Find<QTableView>(*Form, "ListDups")->viewport()->width(); }
    void ResizeWindow(int w)
    {
        Form->resize(w, Form->height());
        QApplication::processEvents();
    }

    std::unique_ptr<TForm1> Form;
};

TEST_F(ColumnsTest, ThePathColumnTakesTheSlackButNeverLessThan150)
{
    EXPECT_EQ(Total(), Client()) << "the columns end at the right edge";
    ResizeWindow(1400);
    EXPECT_EQ(Total(), Client()) << "widening leaves no gap";
    // The other columns take nearly all the room: the Path column keeps its 150 pixels.
    Find<QTableView>(*Form, "ListDups")->setColumnWidth(TResultsModel::ColFilename, Client());
    Form->Results().FitPathColumn();
    EXPECT_EQ(Width(TResultsModel::ColPath), 150);
    EXPECT_GT(Total(), Client());
    Find<QTableView>(*Form, "ListDups")->setColumnWidth(TResultsModel::ColFilename, 180);
    EXPECT_EQ(Total(), Client()) << "narrowing gives its room back to nobody but stops at the edge";
    Form->Results().FitPathColumn();
    EXPECT_EQ(Total(), Client());
}

TEST_F(ColumnsTest, NarrowingStopsWhereTheColumnsJustFillTheList)
{
    ASSERT_EQ(Total(), Client());
    const int before = Width(TResultsModel::ColFilename);
    Find<QTableView>(*Form, "ListDups")->setColumnWidth(TResultsModel::ColFilename, before - 60);
    EXPECT_EQ(Width(TResultsModel::ColFilename), before) << "no room to give: refused";
    Find<QTableView>(*Form, "ListDups")->setColumnWidth(TResultsModel::ColFilename, before + 80);
    EXPECT_EQ(Width(TResultsModel::ColFilename), before + 80) << "widening is always allowed";
    Find<QTableView>(*Form, "ListDups")->setColumnWidth(TResultsModel::ColFilename, before - 60);
    EXPECT_EQ(Width(TResultsModel::ColFilename), before) << "narrowed only as far as the columns fill the list";
    EXPECT_EQ(Total(), Client());
}

TEST_F(ColumnsTest, TheColumnWatchGivesSlackToThePathAndRemembersTheWidths)
{
    Form->Results().FollowColumnWidths();
    // A gap made behind the list's back (the header's signals held): the watch fills it.
    Find<QTableView>(*Form, "ListDups")->horizontalHeader()->blockSignals(true);
    Find<QTableView>(*Form, "ListDups")->setColumnWidth(TResultsModel::ColPath, 150);
    Find<QTableView>(*Form, "ListDups")->setColumnWidth(TResultsModel::ColHash, 40);
    Find<QTableView>(*Form, "ListDups")->horizontalHeader()->blockSignals(false);
    const int gapBefore = Client() - Total();
    ASSERT_GT(gapBefore, 0);
    Form->Results().FollowColumnWidths();
    EXPECT_EQ(Total(), Client()) << gapBefore;
    std::vector<int> widths;
    for (int c = 0; c < TResultsModel::ColumnCount; ++c)
        widths.push_back(Width(c));
    // Remembered: a second look finds nothing changed and leaves every width alone.
    Form->Results().FollowColumnWidths();
    for (int c = 0; c < TResultsModel::ColumnCount; ++c)
        EXPECT_EQ(Width(c), widths[static_cast<size_t>(c)]) << c;
}
TEST_F(ColumnsTest, StatusAndModifiedTextsShowWholeAtTheListsFont)
{
    const auto fitsWhole = [this](int column, const char* text) {
        // The drawing indents by a space and keeps a pixel each for the grid and the edge.
        const QFontMetrics fm(Find<QTableView>(*Form, "ListDups")->font());
        return fm.horizontalAdvance(QLatin1Char(' ') + QString::fromLatin1(text)) <= Width(column) - 2;
    };
    for (const int pointSize : {0, 2}) {
        if (pointSize) {
            // The desktop's font grows while the window is open.
            QFont big = Form->font();
            big.setPointSizeF(big.pointSizeF() * pointSize);
            Form->setFont(big);
            QApplication::processEvents();
        }
        for (const char* status : {kStatusUnmarked, kStatusMarked, kStatusLocked, kStatusFailedDelete,
                 kStatusFailedRecycle, kStatusFailedMove, kStatusMismatch, kStatusUnreadable})
            EXPECT_TRUE(fitsWhole(TResultsModel::ColStatus, status))
                << status << " at " << Width(TResultsModel::ColStatus);
        EXPECT_TRUE(fitsWhole(TResultsModel::ColModified, "2088-08-28 08:58")) << Width(TResultsModel::ColModified);
        EXPECT_GE(Width(TResultsModel::ColPath), 150);
        if (Width(TResultsModel::ColPath) > 150) {
            EXPECT_EQ(Total(), Client()) << "the Path column still takes the slack";
        }
    }
}
} // namespace
