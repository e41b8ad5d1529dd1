/*
 * Drives the list's context menu and checks what each item asks of the desktop, the clipboard, the
 * dialogs and the marks. Choose finds the row's cell on screen, lets PrepareContextMenu pick the
 * row under that point and decide which actions show, then triggers the named action. Desktop
 * records each request and whether it was taken, and Dialogs records each message shown. The
 * folder-marking test checks which rows count as the same folder text and that locked rows are
 * never marked.
 */
#include "ResultsTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

namespace {
class MenuTest : public RowsTest {
protected:
    // Opens the context menu on the row's Filename cell, then chooses the item.
    void Choose(int row, const char* item)
    {
        // Scrolling first makes visualRect return a rectangle inside the viewport, so its centre
        // lands on the wanted row.
        List()->scrollTo(Results().index(row, TResultsModel::ColFilename));
        const QRect r = List()->visualRect(Results().index(row, TResultsModel::ColFilename));
        Form->Results().PrepareContextMenu(r.center());
        // An action hidden for this row fails the test here instead of being fired anyway.
        ASSERT_TRUE(Find<QAction>(*Form, item)->isVisible()) << item;
        Find<QAction>(*Form, item)->trigger();
    }
    int RowOf(const std::string& path) const
    {
        // Rows without a file are skipped. An unknown path throws, so the test stops instead of
        // using a bad index.
        for (size_t i = 0; i < Rows().size(); ++i)
            if (Rows()[i].FileRec && Rows()[i].FileRec->Path() == path)
                return static_cast<int>(i);
        throw std::runtime_error("no row for " + path);
    }
    std::vector<std::string> MarkedPaths() const
    {
        std::vector<std::string> paths;
        // Collected in row order, using IsRowMarked.
        for (const TResultRow& r : Rows())
            if (IsRowMarked(r))
                paths.push_back(r.FileRec->Path());
        return paths;
    }
    std::string Selected() const { return Find<QLabel>(*Form, "LblStatus")->text().toStdString(); }
};

TEST_F(MenuTest, OpenFileAndCopyPathTakeTheRowUnderTheMouse)
{
    Show();
    // A name with a space and escaped bytes must reach the desktop request and the clipboard
    // unchanged.
    const std::string name = "/data/caf\xC3\xA9 b.txt";
    Add({{"/data/a", 1, 1, 1}, {name.c_str(), 1, 1, 1}});
    Choose(1, "MnuOpenFile");
    EXPECT_EQ(Desktop.Files, std::vector<std::string> {name});
    Choose(1, "MnuCopyPath");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), name);
    EXPECT_TRUE(Dialogs.Log.empty());

    // When files are refused, Open File reports the failure in a message and makes no folder or
    // item request as a fallback.
    Desktop.TakesFiles = false;
    Choose(0, "MnuOpenFile");
    EXPECT_EQ(Desktop.Files.back(), "/data/a");
    EXPECT_EQ(
        Dialogs.Texts("message"), std::vector<std::string> {"Could not open /data/a with its default application."});
    EXPECT_TRUE(Desktop.Folders.empty() && Desktop.Items.empty()) << "no other request";
}

// Show in Containing Folder: the file manager, else the folder, else a word to the user.
struct ShowCase {
    const char* Name;
    // Whether the desktop accepts a request to show an item, and whether it accepts a request to
    // open a folder.
    bool TakesItems, TakesFolders;
    std::vector<std::string> Folders;
    std::vector<std::string> Messages;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.Name; }

class ShowInFolderTest : public MenuTest, public ::testing::WithParamInterface<ShowCase> { };

TEST_P(ShowInFolderTest, FallsBackToTheFolderThenTellsTheUser)
{
    Show();
    Add({{"/data/sub/f.txt", 1, 1, 1}});
    Desktop.TakesItems = GetParam().TakesItems;
    Desktop.TakesFolders = GetParam().TakesFolders;
    Choose(0, "MnuShowInContainingFolder");
    // The item request is always made first. The folder request, with a trailing slash, is made
    // only when items are refused, and a message appears only when both fail.
    EXPECT_EQ(Desktop.Items, std::vector<std::string> {"/data/sub/f.txt"});
    EXPECT_EQ(Desktop.Folders, GetParam().Folders);
    EXPECT_EQ(Dialogs.Texts("message"), GetParam().Messages);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowInFolderTest,
    ::testing::Values(ShowCase {"FileManagerTakesIt", true, false, {}, {}},
        ShowCase {"NoFileManagerOpensTheFolder", false, true, {"/data/sub/"}, {}},
        ShowCase {"NothingTakesItTellsTheUser", false, false, {"/data/sub/"},
            {"Could not show /data/sub/f.txt in a file manager."}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MenuTest, OpenFolderThatNothingTakesTellsTheUser)
{
    Show();
    Add({{"/data/f", 1, 1, 1}});
    Desktop.TakesFolders = false;
    // The menu is opened from the Path cell rather than the Filename cell that Choose uses.
    const QRect r = List()->visualRect(Results().index(0, TResultsModel::ColPath));
    Form->Results().PrepareContextMenu(r.center());
    Find<QAction>(*Form, "MnuOpenFolder")->trigger();
    // The folder is the path up to and including its last slash.
    EXPECT_EQ(Desktop.Folders, std::vector<std::string> {"/data/"});
    EXPECT_EQ(
        Dialogs.Texts("message"), std::vector<std::string> {"Could not open the folder /data/ in a file manager."});
}

TEST_F(MenuTest, MarkAndUnmarkAllInThisFolderTakeTheFoldersFilesOnlyAndNeverLockedOnes)
{
    Form->Folders().Append("/locked", true);
    Form->Folders().RebuildLocks();
    Show();
    // Same folder text only: not its subfolder, not the same name in another case.
    Add({{"/d/a", 1, 1, 1}, {"/d/sub/x", 1, 1, 1}, {"/d/b", 1, 1, 2}, {"/D/c", 1, 1, 2}, {"/locked/l", 1, 1, 3},
        {"/locked/m", 1, 1, 3}, {"/d/c", 1, 1, 3}});
    Form->Results().ApplyLocks();

    // From /d/b the folder is /d. /d/a and /d/c share it from other groups, while /d/sub/x and
    // /D/c have different text and stay unmarked.
    Choose(RowOf("/d/b"), "MnuMarkFolder");
    EXPECT_EQ(MarkedPaths(), (std::vector<std::string> {"/d/a", "/d/b", "/d/c"}));
    EXPECT_EQ(Selected(), "3 file(s) selected, 3 B");

    // Every file in /locked is locked, so marking that folder changes nothing.
    Choose(RowOf("/locked/m"), "MnuMarkFolder");
    EXPECT_EQ(MarkedPaths(), (std::vector<std::string> {"/d/a", "/d/b", "/d/c"})) << "locked files stay unmarked";
    EXPECT_EQ(StatusOf(Rows()[static_cast<size_t>(RowOf("/locked/l"))]), "LOCKED (Read-Only)");

    Choose(RowOf("/d/sub/x"), "MnuMarkFolder");
    Choose(RowOf("/D/c"), "MnuMarkFolder");
    EXPECT_EQ(Selected(), "5 file(s) selected, 5 B");
    // Unmarking /d takes only its three files and leaves the two marked from other folders: 5 B
    // minus 3 B leaves 2 B.
    Choose(RowOf("/d/a"), "MnuUnmarkFolder");
    EXPECT_EQ(MarkedPaths(), (std::vector<std::string> {"/d/sub/x", "/D/c"}));
    EXPECT_EQ(StatusOf(Rows()[0]), "Unmarked");
    EXPECT_EQ(Selected(), "2 file(s) selected, 2 B");
    EXPECT_EQ(Form->Results().MarkedBytes(), 2);
}
} // namespace
