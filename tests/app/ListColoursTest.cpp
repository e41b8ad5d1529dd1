/*
 * Checks the contrast helpers on their own, then draws the results list under several desktop
 * palettes and reads its pixels back. ContrastRatio and ReadableOn are tested against fixed
 * colours and a sweep. ThemeTest sets a palette on the already shown window, grabs the viewport,
 * and samples the padlock and background of locked rows and the check boxes of marked rows. Each
 * meaningful colour pair must reach 4.5, the two bands must differ by at least 1.25, and a
 * selected locked row must still show its padlock on the Highlight colour.
 */
#include "ResultsTestSupport.h"

#include "RowColours.h"

#include <QImage>
#include <QPalette>

namespace {
TEST(RowColours, ContrastRatioAndTheReadableTextColour)
{
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    // The ratio ignores argument order: the lighter colour is divided by the darker either way.
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 0.01);
    // Identical colours give exactly 1, the bottom of the scale.
    EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 1e-9);
    // The grey that just reaches the body-text limit on white.
    EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // A colour that reads is kept; one that does not gives way to black or white.
    EXPECT_EQ(ReadableOn(Qt::white, QColor(0x76, 0x76, 0x76)), QColor(0x76, 0x76, 0x76));
    // The first argument is the background and the second the wanted text colour. This light grey
    // on the blue falls short of 4.5, so black is expected in its place.
    EXPECT_EQ(ReadableOn(QColor(0x3D, 0xAE, 0xE9), QColor(0xEF, 0xF0, 0xF1)), QColor(Qt::black));
    EXPECT_EQ(ReadableOn(QColor(0x20, 0x20, 0x20), QColor(0x40, 0x40, 0x40)), QColor(Qt::white));
    // Passing the background as its own text colour gives a ratio of 1, so the fallback always
    // runs. Across every sampled colour, whichever of black or white it picks must reach 4.5.
    for (int v = 0; v < 256; v += 5)
        for (const QColor& bg : {QColor(v, v, v), QColor(v, 255 - v, 128), QColor(255, v, 0)})
            EXPECT_GE(ContrastRatio(bg, ReadableOn(bg, bg)), 4.5) << bg.name().toStdString();
}

// A desktop palette: the roles the list draws with, in every colour group.
struct Theme {
    // Used by PrintTo and by the instantiation's name lambda to label each case.
    const char* Name;
    QRgb Base, AlternateBase, Text, Highlight, HighlightedText, Window, WindowText;
};

void PrintTo(const Theme& t, std::ostream* os) { *os << t.Name; }

// setColor without a group sets every colour group, so active and inactive windows get the same
// roles. The button roles copy the window roles.
QPalette PaletteOf(const Theme& t)
{
    QPalette p;
    p.setColor(QPalette::Base, QColor(t.Base));
    p.setColor(QPalette::AlternateBase, QColor(t.AlternateBase));
    p.setColor(QPalette::Text, QColor(t.Text));
    p.setColor(QPalette::Highlight, QColor(t.Highlight));
    p.setColor(QPalette::HighlightedText, QColor(t.HighlightedText));
    p.setColor(QPalette::Window, QColor(t.Window));
    p.setColor(QPalette::WindowText, QColor(t.WindowText));
    p.setColor(QPalette::Button, QColor(t.Window));
    p.setColor(QPalette::ButtonText, QColor(t.WindowText));
    return p;
}

class ThemeTest : public RowsTest, public ::testing::WithParamInterface<Theme> {
protected:
    // The list as drawn.
    QImage Drawn() const { return List()->viewport()->grab().toImage(); }
    // The padlock's body and the background beside it in the Status cell of a locked row.
    std::pair<QColor, QColor> PadlockAndBackground(const QImage& image, int row) const
    {
        const QRect r = List()->visualRect(Results().index(row, TResultsModel::ColStatus));
        const int x0 = r.left() + 5;
        // Centres a 14-pixel-tall box in the cell, clamped to the top when the row is shorter.
        // With a 20-pixel row, y0 is top + 3 and the padlock sample lands at top + 14. The
        // background is sampled 3 pixels inside the cell's right edge, away from the icon.
        const int y0 = std::max(r.top(), r.top() + (r.height() - 14) / 2);
        return {image.pixelColor(x0 + 8, y0 + 11), image.pixelColor(r.right() - 3, r.center().y())};
    }
    // Pixels that differ between the check boxes of two rows.
    int CheckBoxDifference(const QImage& image, int rowA, int rowB) const
    {
        // Compares the leftmost 21 pixel columns of the Group cells of two rows in the same band,
        // so any differing pixels can only come from the mark.
        const QRect a = List()->visualRect(Results().index(rowA, 0));
        const QRect b = List()->visualRect(Results().index(rowB, 0));
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < 21; ++x)
                differing += image.pixel(a.left() + x, a.top() + y) != image.pixel(b.left() + x, b.top() + y) ? 1 : 0;
        return differing;
    }
};

TEST_P(ThemeTest, RowsReadWellOnBothBandsAndWhenSelected)
{
    Show();
    // Rows 0-2 in an odd group, 3-5 in an even one; 0 and 3 locked, 1 and 4 marked.
    Form->Folders().Append("/locked", true);
    // The lock list is rebuilt before rows are added, so ApplyLocks below can find /locked/a and
    // /locked/d.
    Form->Folders().RebuildLocks();
    Add({{"/locked/a", 1, 1, 1}, {"/free/b", 1, 1, 1}, {"/free/c", 1, 1, 1}, {"/locked/d", 1, 1, 2},
        {"/free/e", 1, 1, 2}, {"/free/f", 1, 1, 2}});
    Form->Results().ApplyLocks();
    // Rows 1 and 4 are marked, one in each band, which leaves rows 2 and 5 unmarked as their
    // comparison partners.
    for (size_t row : {size_t {1}, size_t {4}})
        Results().UpdateRow(row, [](TResultRow& r) { return MarkRow(r, [](const TFileRecord&) { return false; }); });
    // The desktop's theme changes while the window is open.
    Form->setPalette(PaletteOf(GetParam()));
    // Lets the palette change reach the list and repaint it before the grab.
    QApplication::processEvents();

    QImage image = Drawn();
    const auto [lockOdd, odd] = PadlockAndBackground(image, 0);
    const auto [lockEven, even] = PadlockAndBackground(image, 3);
    EXPECT_EQ(odd, QColor(GetParam().Base)) << "odd groups on the theme's base colour";
    EXPECT_GE(ContrastRatio(lockOdd, odd), 4.5) << lockOdd.name().toStdString() << " on " << odd.name().toStdString();
    EXPECT_GE(ContrastRatio(lockEven, even), 4.5)
        << lockEven.name().toStdString() << " on " << even.name().toStdString();
    // The two bands are compared with each other, not with theme colours, because only the odd
    // band is pinned to Base.
    EXPECT_GE(ContrastRatio(odd, even), 1.25) << "the bands tell the groups apart";
    EXPECT_GT(CheckBoxDifference(image, 1, 2), 8) << "the mark shows on the odd band";
    EXPECT_GT(CheckBoxDifference(image, 4, 5), 8) << "the mark shows on the even band";

    // Row 3 is locked, so its padlock must stay readable on the selection colour too.
    List()->selectionModel()->select(
        Results().index(3, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    image = Drawn();
    const auto [lockSelected, selected] = PadlockAndBackground(image, 3);
    EXPECT_EQ(selected, QColor(GetParam().Highlight));
    EXPECT_GE(ContrastRatio(lockSelected, selected), 4.5)
        << lockSelected.name().toStdString() << " on " << selected.name().toStdString();
}

// In the last theme, Text and HighlightedText fall short of 4.5 on Base and Highlight, so drawing
// those roles unchanged would not pass.
INSTANTIATE_TEST_SUITE_P(Themes, ThemeTest,
    ::testing::Values(Theme {"Light", 0xFFFFFF, 0xF7F7F7, 0x000000, 0x308CC6, 0xFFFFFF, 0xEFEFEF, 0x000000},
        Theme {"Dark", 0x1B1E20, 0x232629, 0xEFF0F1, 0x3DAEE9, 0xEFF0F1, 0x2A2E32, 0xEFF0F1},
        Theme {"DarkGrey", 0x2A2A2A, 0x424242, 0xFFFFFF, 0x2A82DA, 0x000000, 0x353535, 0xFFFFFF},
        Theme {"LowContrastLight", 0xF0F0E8, 0xE8E8E0, 0x808080, 0xC0D8F0, 0xA0A0A0, 0xE0E0E0, 0x404040}),
    [](const auto& info) { return std::string(info.param.Name); });
} // namespace
