/*
 * Tests the recent-directories history. A parameterised table pins down MoveScannedToFront: the
 * new order, the thirty-entry limit, case-insensitive matching and duplicates read from the file.
 * Further tests cover the escaping of menu captions, what the Recent Dirs menu offers and
 * disables, and that the history is written to the settings at once.
 */
#include "AppTestSupport.h"
#include "DirHistoryList.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace {
using List = std::vector<std::string>;

// Before is the stored history, Scanned the folders just scanned, After the expected history and
// Changed the expected return value.
struct HistoryCase {
    const char* Name;
    List Before;
    List Scanned;
    List After;
    bool Changed;
};
// gtest names each parameter by its case name in failure output.
void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.Name; }

class HistoryOrder : public ::testing::TestWithParam<HistoryCase> { };

TEST_P(HistoryOrder, ScannedDirectoriesLeadInListOrder)
{
    List h = GetParam().Before;
    EXPECT_EQ(MoveScannedToFront(h, GetParam().Scanned), GetParam().Changed);
    EXPECT_EQ(h, GetParam().After);
}

List Numbered(int n, const std::string& prefix)
{
    List l;
    for (int i = 0; i < n; ++i)
        l.push_back(prefix + std::to_string(i));
    return l;
}

List WithFront(const std::string& first, List rest)
{
    rest.insert(rest.begin(), first);
    // Cut to thirty, the length the table expects the history to keep. With thirty old names and
    // one new one, /old29 drops off the end.
    rest.resize(30);
    return rest;
}

// A scanned path replaces an entry that differs only in letter case. If that entry is already
// first, nothing moves, its case stays, and Changed is false. A forty-entry history is cut to
// thirty even when nothing new arrives. Of two equal entries, only the first is matched and moved.
INSTANTIATE_TEST_SUITE_P(Table, HistoryOrder,
    ::testing::Values(HistoryCase {"first scan", {}, {"/a", "/b"}, {"/a", "/b"}, true},
        HistoryCase {"second scan", {"/a", "/b"}, {"/c", "/a"}, {"/c", "/a", "/b"}, true},
        HistoryCase {"new letter case wins", {"/B", "/A"}, {"/a"}, {"/a", "/B"}, true},
        HistoryCase {"first entry keeps its case", {"/A", "/B"}, {"/a"}, {"/A", "/B"}, false},
        HistoryCase {
            "oldest dropped at thirty", Numbered(30, "/old"), {"/new"}, WithFront("/new", Numbered(30, "/old")), true},
        HistoryCase {"a long history read from file is cut at the next scan", Numbered(40, "/x"), {"/x0"},
            Numbered(30, "/x"), true},
        HistoryCase {"a duplicate in the file: first moves, second stays", {"/p", "/q", "/p"}, {"/q"},
            {"/q", "/p", "/p"}, true}));

// A single & in a menu text marks a shortcut, so each one is doubled: R&D becomes R&&D, and &&
// becomes &&&&.
TEST(HistoryMenu, AmpersandsAreDoubled) { EXPECT_EQ(MenuCaption("/R&D/a&&b"), "/R&&D/a&&&&b"); }

// enabled ends with the state of the last action only. The tests pass it only where the menu holds
// a single placeholder.
QStringList MenuTexts(const QMenu& menu, bool* enabled = nullptr)
{
    QStringList texts;
    for (QAction* a : menu.actions()) {
        texts << a->text();
        if (enabled)
            *enabled = a->isEnabled();
    }
    return texts;
}

TEST_F(WindowTest, RecentDirsMenuOffersOnlyDirectoriesNotListedAndAddsOneUnlocked)
{
    // /DATA/A is left out of the menu because it matches the listed /data/a apart from case.
    WriteIni("[Directories]\nCount=1\nDir0=/data/a\nLocked0=1\n"
             "[DirectoryHistory]\nCount=3\nDir0=/DATA/A\nDir1=/data/R&D\nDir2=/data/c\n");
    auto form = Open();
    Find<QPushButton>(*form, "BtnDirHistory")->click();
    EXPECT_EQ(MenuTexts(*Find<QMenu>(*form, "PopupMenuDirHistory")), (QStringList {"/data/R&&D", "/data/c"}));
    // The picked entry is appended unchecked. After /data/c is picked as well, only the disabled
    // placeholder is left.
    Find<QMenu>(*form, "PopupMenuDirHistory")->actions()[0]->trigger();
    ASSERT_EQ(Find<QListWidget>(*form, "ListDirs")->count(), 2);
    EXPECT_EQ(Find<QListWidget>(*form, "ListDirs")->item(1)->text(), "/data/R&D");
    EXPECT_EQ(Find<QListWidget>(*form, "ListDirs")->item(1)->checkState(), Qt::Unchecked);
    Find<QMenu>(*form, "PopupMenuDirHistory")->hide();
    Find<QPushButton>(*form, "BtnDirHistory")->click();
    Find<QMenu>(*form, "PopupMenuDirHistory")->actions()[0]->trigger();
    Find<QMenu>(*form, "PopupMenuDirHistory")->hide();
    bool enabled = true;
    Find<QPushButton>(*form, "BtnDirHistory")->click();
    EXPECT_EQ(MenuTexts(*Find<QMenu>(*form, "PopupMenuDirHistory"), &enabled),
        (QStringList {"(all recent directories already added)"}));
    EXPECT_FALSE(enabled);
}

TEST_F(WindowTest, EmptyHistoryShowsTheDisabledPlaceholder)
{
    auto form = Open();
    bool enabled = true;
    Find<QPushButton>(*form, "BtnDirHistory")->click();
    EXPECT_EQ(MenuTexts(*Find<QMenu>(*form, "PopupMenuDirHistory"), &enabled), (QStringList {"(no scan history yet)"}));
    EXPECT_FALSE(enabled);
}

TEST_F(WindowTest, UpdatingTheHistoryWritesItAtOnce)
{
    WriteIni("[Directories]\nCount=2\nDir0=/e/c\nDir1=/c/a\n[DirectoryHistory]\nCount=2\nDir0=/c/a\nDir1=/d/b\n");
    auto form = Open();
    // NoteScanned puts the listed folders in front. The settings file is rewritten at once, with
    // CR LF line ends, while the window stays open.
    form->Folders().NoteScanned();
    const std::string ini = ReadWholeFile(IniPath());
    EXPECT_NE(ini.find("[DirectoryHistory]\r\nCount=3\r\nDir0=/e/c\r\nDir1=/c/a\r\nDir2=/d/b"), std::string::npos)
        << ini;
}
} // namespace
