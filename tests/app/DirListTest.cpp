/*
 * Tests the locked-directory rules and the window's folder list. A table checks which paths
 * TLockedDirs treats as lying below a checked entry. LockRowsTest fills the results with rows and
 * toggles list boxes to watch rows turn locked and their marks clear. The window tests cover
 * adding folders through the scripted chooser and where it opens, keeping non-UTF-8 names, and
 * removing the selected entry. They also check which controls a running scan disables and every
 * control's caption.
 */
#include "AppTestSupport.h"

#include "DupFinder.h"
#include "LockedDirs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>

namespace {
// Locked is an entry saved with its box checked, Path the path asked about, and Expected whether
// it counts as locked.
struct LockCase {
    const char* Locked;
    const char* Path;
    bool Expected;
};

// Names stay ASCII so that test names do too.
std::string Escaped(const char* s)
{
    std::string r;
    for (; *s; ++s) {
        // The cast makes bytes from 0x80 upward compare as large values rather than negative ones.
        // Such bytes, and control bytes, print as a backslash, x and two hex digits.
        const auto c = static_cast<unsigned char>(*s);
        if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            r += buf;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

// The home folder for the life of one scope.
class ScopedHome {
public:
    // FHad records whether HOME was set at all, so the destructor can unset it again instead of
    // leaving a value behind.
    explicit ScopedHome(const std::string& home) : FHad(std::getenv("HOME") != nullptr)
    {
        if (FHad)
            FOld = std::getenv("HOME");
        setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome()
    {
        if (FHad)
            setenv("HOME", FOld.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    bool FHad;
    std::string FOld;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << Escaped(c.Locked) << " vs " << Escaped(c.Path); }

class LockPrefixTest : public ::testing::TestWithParam<LockCase> { };

TEST_P(LockPrefixTest, APrefixCoversOnlyPathsBelowIt)
{
    TLockedDirs locks;
    // Every case also lists an unchecked entry, so the /unlocked row shows that an unchecked box
    // locks nothing.
    locks.Rebuild({{GetParam().Locked, true}, {"/unlocked", false}});
    EXPECT_EQ(locks.IsPathLocked(GetParam().Path), GetParam().Expected)
        << GetParam().Locked << " vs " << GetParam().Path;
}

// ASCII letter case is ignored, and a prefix must end at a separator, so /Database is not under
// /Data. A trailing slash changes nothing. The locked folder itself is not covered, only what lies
// below it. A relative path never matches. Rows with bytes above 0x7F match when only ASCII
// letters differ, but not when a high byte differs.
INSTANTIATE_TEST_SUITE_P(Table, LockPrefixTest,
    ::testing::Values(LockCase {"/Data", "/Data/a.txt", true}, LockCase {"/Data", "/Data/Sub/b.txt", true},
        LockCase {"/Data", "/data/sub/y.bin", true}, LockCase {"/Data", "/Database/c.txt", false},
        LockCase {"/Data/", "/Data/a.txt", true}, LockCase {"/Data", "/Data", false},
        LockCase {"/", "/anything/at/all", true}, LockCase {"/Data", "/unlocked/x", false},
        LockCase {"/Fotos/\xc3\x84pfel", "/fotos/\xc3\x84pfel/1.jpg", true},
        LockCase {"/Fotos/\xc3\x84pfel", "/Fotos/\xc3\xa4pfel/1.jpg", false},
        LockCase {"/bytes\xff", "/BYTES\xff/f", true}, LockCase {"/Data", "Data/a.txt", false}));

TEST(LockedDirsTest, OnlyCheckedEntriesAddAPrefixAndDuplicatesCollapse)
{
    TLockedDirs locks;
    // /a and /A/ collapse into the single prefix /A/, and the unchecked /b adds none.
    locks.Rebuild({{"/a", true}, {"/A/", true}, {"/b", false}});
    EXPECT_EQ(locks.Prefixes(), (std::set<std::string> {"/A/"}));
}

// A window with rows for files in /Data, /data/sub and /Database, as a scan leaves them.
class LockRowsTest : public WindowTest {
protected:
    // Rows are built directly instead of by a scan, each record marked. A fourth row has no record
    // and stays Marked throughout. Records owns the records that the rows point to, and is
    // destroyed after Form because members go in reverse order.
    void SetUp() override
    {
        Form = Open();
        Form->Folders().Append("/Data", false);
        Form->Folders().Append("/Database", false);
        std::vector<TResultRow> rows;
        for (const char* p : {"/Data/x.bin", "/data/sub/y.bin", "/Database/z.bin"}) {
            auto rec = TFileRecord::FromPath(p);
            rec->Marked = true;
            rows.push_back({rec.get(), 1, TRowState::Marked});
            Records.push_back(std::move(rec));
        }
        rows.push_back({nullptr, 1, TRowState::Marked});
        ResultsOf(*Form).Append(std::move(rows));
    }
    // Form goes first, while the clock, dialogs and temporary folder still exist.
    void TearDown() override { Form.reset(); }
    void SetBox(int row, bool checked)
    {
        // Changing a check state alone sets off the lock handling; no click is needed.
        Find<QListWidget>(*Form, "ListDirs")->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    std::vector<std::string> Statuses() const
    {
        std::vector<std::string> s;
        for (const TResultRow& r : ResultsOf(*Form).Rows())
            s.push_back(StatusOf(r));
        return s;
    }

    std::vector<std::unique_ptr<TFileRecord>> Records;
    std::unique_ptr<TForm1> Form;
};

TEST_F(LockRowsTest, LockingProtectsItsFilesAndUnlockingLeavesThemUnmarked)
{
    // Row 0 is /Data. Since case is ignored, its lock also covers /data/sub, but not /Database.
    SetBox(0, true);
    EXPECT_EQ(Statuses(),
        (std::vector<std::string> {
            "LOCKED (Read-Only)", "LOCKED (Read-Only)", "Marked for Action", "Marked for Action"}));
    EXPECT_FALSE(Records[0]->Marked);
    EXPECT_FALSE(Records[1]->Marked);
    EXPECT_TRUE(Records[2]->Marked);
    // Only the remaining marked record is counted; the row without a record adds nothing.
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "1 file(s) selected, 0 B");
    SetBox(0, false);
    EXPECT_EQ(
        Statuses(), (std::vector<std::string> {"Unmarked", "Unmarked", "Marked for Action", "Marked for Action"}));
    EXPECT_FALSE(Records[0]->Marked) << "a file marked before the lock stays unmarked";
}

TEST_F(LockRowsTest, ARemovedLockedEntryProtectsUntilTheNextRebuild)
{
    SetBox(0, true);
    Find<QListWidget>(*Form, "ListDirs")->setCurrentRow(0);
    // Removing an entry leaves the built prefixes untouched, so the lock holds until RebuildLocks
    // runs.
    Find<QPushButton>(*Form, "BtnRemDir")->click();
    ASSERT_EQ(Form->Folders().Entries().size(), 1u);
    EXPECT_TRUE(Form->Folders().Locks().IsPathLocked("/Data/x.bin"));
    Form->Folders().RebuildLocks();
    EXPECT_FALSE(Form->Folders().Locks().IsPathLocked("/Data/x.bin"));
}

TEST_F(WindowTest, TogglingABoxWithoutRowsOnlyRebuildsTheLocks)
{
    auto form = Open();
    form->Folders().Append("/Data", false);
    // The sentinel text shows whether the status line is redrawn; with no rows, it must not be.
    Find<QLabel>(*form, "LblStatus")->setText("untouched");
    Find<QListWidget>(*form, "ListDirs")->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form->Folders().Locks().IsPathLocked("/DATA/f"));
    EXPECT_EQ(Find<QLabel>(*form, "LblStatus")->text().toStdString(), "untouched");
}

TEST_F(WindowTest, LocksSavedCheckedAreInForceFromTheStart)
{
    // Settings with CR LF line ends are read too. Locked0=1 checks Dir0, while Dir1 has no Locked
    // key and stays unchecked.
    WriteIni("[Directories]\r\nCount=2\r\nDir0=/Data\r\nLocked0=1\r\nDir1=/Other\r\n");
    auto form = Open();
    EXPECT_TRUE(form->Folders().Locks().IsPathLocked("/data/a"));
    EXPECT_FALSE(form->Folders().Locks().IsPathLocked("/Other/a"));
}

TEST_F(WindowTest, AddDirAppendsAPickedFolderOnceAndIgnoresACancel)
{
    auto form = Open();
    // The script is a new folder, the same one in other letter case, a cancel, a relative path and
    // another new folder. Only the two new absolute paths are listed, and neither the duplicate
    // nor the relative path brings up a message.
    Dialogs.Folders = {
        std::string("/Photos"), std::string("/photos"), std::nullopt, std::string("relative/x"), std::string("/Music")};
    for (int i = 0; i < 5; ++i)
        Find<QPushButton>(*form, "BtnAddDir")->click();
    EXPECT_EQ(Dialogs.Texts("folder"), std::vector<std::string>(5, "Select Directory to Scan"));
    const auto dirs = form->Folders().Entries();
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0].Path, "/Photos");
    EXPECT_EQ(dirs[1].Path, "/Music");
    EXPECT_FALSE(dirs[0].Locked);
    EXPECT_TRUE(Dialogs.Texts("message").empty());
}

// The chooser opens where a folder was last added, so that the next one nearby is a short step
// away; before any, in the user's home folder.
TEST_F(WindowTest, TheFolderChooserOpensWhereAFolderWasLastAdded)
{
    // HOME points at a real folder, so the first start is known. The block ends, and the first
    // window with it, before the second window opens.
    const std::string home = Tmp / "home";
    MakeDirs(home);
    {
        const ScopedHome useHome(home);
        auto form = Open();
        Dialogs.Folders = {std::string("/Photos"), std::nullopt, std::string("/photos"), std::string("/Music")};
        for (int i = 0; i < 5; ++i)
            Find<QPushButton>(*form, "BtnAddDir")->click();
        // The fifth click finds the queue empty and counts as a cancel. The starts are: home, then
        // /Photos after it is added. They stay at /Photos through the cancel and the duplicate,
        // then move to /Music.
        EXPECT_EQ(Dialogs.FolderStarts(), (std::vector<std::string> {home, "/Photos", "/Photos", "/Photos", "/Music"}))
            << "a cancel or a folder already listed moves nothing";
    }
    // The list comes back from the settings; its last folder is where the chooser opens.
    Dialogs.Log.clear();
    // This window reads back the list that the first window left in the settings when it was
    // destroyed.
    auto form = Open();
    ASSERT_EQ(form->Folders().Entries().size(), 2u);
    Find<QPushButton>(*form, "BtnAddDir")->click();
    EXPECT_EQ(Dialogs.FolderStarts(), std::vector<std::string> {"/Music"});
}

TEST_F(WindowTest, AddDirKeepsTheExactBytesOfANonUtf8Name)
{
    // The name holds bytes that are not valid UTF-8. After the window is destroyed, the settings
    // must give back the very same bytes.
    const std::string odd = Tmp.Path() + "/caf\xe9 \xff";
    MakeDirs(odd);
    auto form = Open();
    Dialogs.Folders = {odd};
    Find<QPushButton>(*form, "BtnAddDir")->click();
    form.reset();
    EXPECT_EQ(TIniFile(IniPath()).ReadString("Directories", "Dir0", ""), odd);
}

TEST_F(WindowTest, RemoveDirDeletesOnlyTheSelectedEntry)
{
    auto form = Open();
    form->Folders().Append("/a", false);
    form->Folders().Append("/b", false);
    Find<QListWidget>(*form, "ListDirs")->clearSelection();
    Find<QPushButton>(*form, "BtnRemDir")->click();
    EXPECT_EQ(form->Folders().Entries().size(), 2u) << "nothing selected, nothing removed";
    // Row 1 is /b, so only /a should remain.
    Find<QListWidget>(*form, "ListDirs")->setCurrentRow(1);
    Find<QPushButton>(*form, "BtnRemDir")->click();
    ASSERT_EQ(form->Folders().Entries().size(), 1u);
    EXPECT_EQ(form->Folders().Entries()[0].Path, "/a");
}

TEST_F(WindowTest, ScanControlsSwitchTheEditingControlsAndTheButtonCaption)
{
    auto form = Open();
    const std::vector<QWidget*> switched = {Find<QPushButton>(*form, "BtnAddDir"),
        Find<QPushButton>(*form, "BtnRemDir"), Find<QListWidget>(*form, "ListDirs"),
        Find<QPushButton>(*form, "BtnDelete"), Find<QPushButton>(*form, "BtnRecycle"),
        Find<QPushButton>(*form, "BtnMove"), Find<QCheckBox>(*form, "ChkTrustHash")};
    const std::vector<QWidget*> untouched = {Find<QPushButton>(*form, "BtnDirHistory"),
        Find<QComboBox>(*form, "CmbHashAlgo"), Find<QPushButton>(*form, "BtnSelectAll"),
        Find<QPushButton>(*form, "BtnDeselectAll"), Find<QPushButton>(*form, "BtnInvertSelection"),
        Find<QPushButton>(*form, "BtnByteVerify"), Find<QPushButton>(*form, "BtnDiscardSession"),
        Find<QCheckBox>(*form, "ChkTelegramError"), Find<QCheckBox>(*form, "ChkPlaySoundError"),
        Find<QCheckBox>(*form, "ChkTelegramFinish"), Find<QCheckBox>(*form, "ChkPlaySoundFinish"),
        Find<QPushButton>(*form, "BtnTelegramTest"), Find<QCheckBox>(*form, "ChkShowGroupNumbers"),
        Find<QPushButton>(*form, "BtnScan")};
    form->Folders().Append(Tmp / "empty", false);
    MakeDirs(Tmp / "empty");
    Find<QPushButton>(*form, "BtnScan")->click();
    // The state is read right after the click, while the scan is still running; the empty folder
    // lets it end soon after.
    ASSERT_TRUE(form->Scan().Running());
    for (QWidget* w : switched)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : untouched)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(Caption(Find<QPushButton>(*form, "BtnScan")), "CANCEL SCAN");
    WaitUntilIdle(*form);
    for (QWidget* w : switched)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(Caption(Find<QPushButton>(*form, "BtnScan")), "SCAN FOR DUPLICATES");
}

TEST_F(WindowTest, TheWindowHasEveryControlWithItsCaption)
{
    auto form = Open();
    EXPECT_EQ(form->windowTitle().toStdString(), "Twinsift");
    const QRect area = form->screen()->availableGeometry();
    // The window asks for 1024 by 768 but is held within the screen's available area.
    EXPECT_EQ(form->size(), QSize(std::min(1024, area.width()), std::min(768, area.height())));
    const std::vector<std::pair<QAbstractButton*, const char*>> buttons = {
        {Find<QPushButton>(*form, "BtnAddDir"), "Add Dir..."}, {Find<QPushButton>(*form, "BtnRemDir"), "Remove Dir"},
        {Find<QPushButton>(*form, "BtnDirHistory"), "Recent Dirs..."},
        {Find<QCheckBox>(*form, "ChkTrustHash"), "Trust Hash Only (Fast on HDD)"},
        {Find<QCheckBox>(*form, "ChkShowGroupNumbers"), "Show Group Numbers"},
        {Find<QCheckBox>(*form, "ChkTelegramError"), "Send Telegram on Error (once per scan)"},
        {Find<QCheckBox>(*form, "ChkPlaySoundError"), "Play Sound on Error"},
        {Find<QCheckBox>(*form, "ChkTelegramFinish"), "Send Telegram at Finish"},
        {Find<QCheckBox>(*form, "ChkPlaySoundFinish"), "Play Sound at Finish"},
        {Find<QPushButton>(*form, "BtnTelegramTest"), "Telegram Test"},
        {Find<QPushButton>(*form, "BtnSelectAll"), "Select All"},
        {Find<QPushButton>(*form, "BtnDeselectAll"), "Deselect All"},
        {Find<QPushButton>(*form, "BtnInvertSelection"), "Invert Selection"},
        {Find<QPushButton>(*form, "BtnRecycle"), "Recycle Selected"},
        {Find<QPushButton>(*form, "BtnMove"), "Move Selected..."},
        {Find<QPushButton>(*form, "BtnDelete"), "Delete Selected"},
        {Find<QPushButton>(*form, "BtnDiscardSession"), "Discard Session"},
        {Find<QPushButton>(*form, "BtnByteVerify"), "Byte Comparison on Selected"},
        {Find<QPushButton>(*form, "BtnScan"), "SCAN FOR DUPLICATES"}};
    for (const auto& [b, caption] : buttons)
        EXPECT_EQ(Caption(b), caption);
    EXPECT_EQ(Find<QComboBox>(*form, "CmbHashAlgo")->count(), 2);
    EXPECT_EQ(Find<QComboBox>(*form, "CmbHashAlgo")->itemText(1).toStdString(), "Murmur3-32");
    EXPECT_EQ(Find<QLabel>(*form, "LblETA")->text().toStdString(), "ETA:");
    EXPECT_EQ(Find<QLabel>(*form, "LblElapsed")->text().toStdString(), "Elapsed: 0s");
    EXPECT_EQ(Find<QLabel>(*form, "LblCurrentFileName")->text().toStdString(), "...");
    EXPECT_TRUE(Find<QLabel>(*form, "LblStatus")->font().bold() && Find<QPushButton>(*form, "BtnScan")->font().bold());
    std::vector<std::string> headers;
    for (int c = 0; c < ResultsOf(*form).columnCount(); ++c)
        headers.push_back(ResultsOf(*form).headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    EXPECT_EQ(headers, (std::vector<std::string> {"Group", "Filename", "Path", "Size", "Status", "Hash", "Modified"}));
}
} // namespace
