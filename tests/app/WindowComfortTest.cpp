/*
 * Tests how usable the main window is: each push button has its own keyboard mnemonic and a
 * tooltip, Tab moves through the controls in reading order, the Delete key in the results table
 * starts deleting the marked files, and the window's place, size, pane split and column widths are
 * saved at close and restored within the screen. Tests that need focus show and activate the
 * window first and wait until it is active, since focus and key events go to the active window.
 */
#include "ActionTestSupport.h"

#include "DupFinder.h"

#include <QApplication>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include <set>

namespace {
// Finds every push button under the form, nested ones included, as QAbstractButton.
std::vector<QAbstractButton*> PushButtons(const QObject& form)
{
    std::vector<QAbstractButton*> buttons;
    for (QPushButton* b : form.findChildren<QPushButton*>())
        buttons.push_back(b);
    return buttons;
}

TEST_F(WindowTest, EveryButtonHasItsOwnMnemonicAndEveryControlATooltip)
{
    auto form = Open();
    std::set<QChar> keys;
    for (QAbstractButton* b : PushButtons(*form)) {
        const QString text = b->text();
        // The mnemonic is the character after the first '&'; a button with none, or with '&' as
        // its last character, fails.
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << b->objectName().toStdString();
        ASSERT_LT(amp + 1, text.size());
        // Upper-cased so "a" and "A" count as the same key.
        const QChar key = text[amp + 1].toUpper();
        EXPECT_TRUE(keys.insert(key).second) << "mnemonic used twice: " << b->objectName().toStdString();
        EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
    }
    for (QAbstractButton* c : form->findChildren<QCheckBox*>())
        EXPECT_FALSE(c->toolTip().isEmpty()) << c->objectName().toStdString();
    // These three named widgets are neither buttons nor checkboxes but must also have tooltips.
    for (const char* name : {"ListDirs", "CmbHashAlgo", "MemoLog"})
        EXPECT_FALSE(form->findChild<QWidget*>(name)->toolTip().isEmpty()) << name;
}

TEST_F(WindowTest, TabWalksTheControlsInReadingOrderAndLeavesTheListsWithOnePress)
{
    auto form = Open();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    Find<QListWidget>(*form, "ListDirs")->setFocus();
    std::vector<std::string> walked;
    // Presses Tab up to 25 times from the directory list, recording each focused widget, and stops
    // at the scan button; a wrong chain then shows as a wrong list instead of a hang.
    for (int i = 0; i < 25 && QApplication::focusWidget(); ++i) {
        walked.push_back(QApplication::focusWidget()->objectName().toStdString());
        if (walked.back() == "BtnScan")
            break;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // ListDups and MemoLog each appear once, so one Tab press leaves each list.
    const std::vector<std::string> expected = {"ListDirs", "BtnAddDir", "BtnRemDir", "BtnDirHistory", "ChkTrustHash",
        "ChkShowGroupNumbers", "CmbHashAlgo", "ChkTelegramError", "ChkPlaySoundError", "ChkTelegramFinish",
        "ChkPlaySoundFinish", "BtnTelegramTest", "BtnSelectAll", "BtnDeselectAll", "BtnInvertSelection",
        "BtnMarkCopies", "BtnRecycle", "BtnMove", "BtnDelete", "BtnDiscardSession", "BtnByteVerify", "ListDups",
        "MemoLog", "BtnScan"};
    EXPECT_EQ(walked, expected);
}

class DeleteKeyTest : public ActionWindowTest { };

TEST_F(DeleteKeyTest, TheDeleteKeyInTheResultsAsksToDeleteTheMarkedFiles)
{
    Form->Folders().Append(TreeDir("r"), false);
    // Two 500-byte files with the same bytes form one group; only b is marked.
    const std::string data = PatternBytes(500, 3);
    const std::string a = TreeFile("r/a", data), b = TreeFile("r/b", data);
    ScanToEnd();
    Dialogs.Log.clear();
    Mark(b);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    // In the log panel the key edits text: nothing is asked.
    Find<QPlainTextEdit>(*Form, "MemoLog")->setFocus();
    QTest::keyClick(Find<QPlainTextEdit>(*Form, "MemoLog"), Qt::Key_Delete);
    EXPECT_TRUE(Dialogs.Log.empty());
    // Two Yes answers, one for each of the delete's two questions.
    Dialogs.Answers = {TAnswer::Yes, TAnswer::Yes};
    Find<QTableView>(*Form, "ListDups")->setFocus();
    QTest::keyClick(Find<QTableView>(*Form, "ListDups"), Qt::Key_Delete);
    // Waits until the delete finishes before checking the files.
    WaitForActions(*Form);
    ASSERT_EQ(Dialogs.Texts("warning").size(), 2u) << "the usual two questions";
    EXPECT_TRUE(Exists(a));
    EXPECT_FALSE(Exists(b));
}

TEST_F(WindowTest, PlaceSizePanesAndColumnsComeBackWithinTheScreen)
{
    // Expected sizes are capped by the available screen area so the test holds on small screens.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    std::vector<int> columns;
    {
        auto form = Open();
        EXPECT_EQ(form->size(), QSize(std::min(1024, area.width()), std::min(768, area.height())))
            << "the default size, within the screen";
        EXPECT_LE(form->minimumWidth(), 800);
        EXPECT_LE(form->minimumSizeHint().width(), 800) << "the whole window works at 800 x 500";
        EXPECT_LE(form->minimumSizeHint().height(), 500);
        form->show();
        // 810 by 520, placed 7 pixels below the top of the area, a place unlike the default so
        // that restoring it can be seen.
        form->resize(std::min(810, area.width()), 520);
        form->move(area.left(), area.top() + 7);
        Find<QSplitter>(*form, "SplitterLog")->setSizes({200, 120});
        Find<QTableView>(*form, "ListDups")->setColumnWidth(TResultsModel::ColSize, 133);
        // Column widths are read before close to compare with those after reopening.
        columns = form->Results().ColumnWidths();
    }
    const std::string ini = ReadWholeFile(IniPath());
    // Closing wrote a [Window] section to the ini.
    EXPECT_NE(ini.find("[Window]"), std::string::npos);
    auto form = Open();
    form->show();
    EXPECT_EQ(form->size(), QSize(std::min(810, area.width()), 520));
    EXPECT_EQ(form->pos(), QPoint(area.left(), area.top() + 7));
    EXPECT_EQ(Find<QSplitter>(*form, "SplitterLog")->sizes()[1], 120);
    EXPECT_EQ(Find<QTableView>(*form, "ListDups")->columnWidth(TResultsModel::ColSize), 133);
    // Path takes what the others leave; every other column is as the user left it.
    std::vector<int> now = form->Results().ColumnWidths();
    ASSERT_EQ(now.size(), columns.size());
    // The path column is set to 0 in both lists because it takes the width the other columns
    // leave, which can differ between the two windows.
    now[TResultsModel::ColPath] = columns[TResultsModel::ColPath] = 0;
    EXPECT_EQ(now, columns);
}

TEST_F(WindowTest, ASavedPlaceOffTheScreenOrLargerThanItIsPutBackOnIt)
{
    // Every value is out of range or malformed: a negative left, a huge top, a size larger than
    // the screen, and panes and columns holding non-numbers; the window must still open.
    WriteIni("[Window]\nLeft=-5000\nTop=90000\nWidth=9000\nHeight=7000\nPanes=x,1\nColumns=1,2,abc\n");
    auto form = Open();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(form->geometry())) << form->geometry().x() << "," << form->geometry().y();
    // A saved size larger than the screen is reduced to the whole available area.
    EXPECT_EQ(form->size(), area.size());
}
} // namespace
