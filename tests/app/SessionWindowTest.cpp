/*
 * Tests that scan results are saved to a session file when the window closes and restored when it
 * opens again. Marks, row texts and hashes must return unchanged, and a lock set between runs
 * clears the marks it covers. The tests also cover closing during a scan, discarding, a session
 * path that cannot be read, malformed files, and restored files that no longer exist. The fixture
 * registers two unlocked folders, free and kept. SetKeptLocked changes the settings that the next
 * Reopen reads, so it is called only while the window is closed.
 */
#include "ActionTestSupport.h"

#include "DupFinder.h"
#include "IniFile.h"
#include "Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>

#include <unistd.h>

namespace {
const std::string kT = "09:26:53  ";

class SessionWindowTest : public ActionWindowTest {
protected:
    void SetUp() override
    {
        ActionWindowTest::SetUp();
        // Files with the same content in both folders make up the duplicate groups.
        Free = TreeDir("free");
        Kept = TreeDir("kept");
        Form->Folders().Append(Free, false);
        Form->Folders().Append(Kept, false);
    }
    std::string SessionPath() const { return DataFile(".dupsession"); }
    // Locks or unlocks the second directory in the saved settings, as the next start reads them.
    void SetKeptLocked(bool locked)
    {
        // Writes the directory list straight into the settings file. It takes effect only when the
        // window opens next.
        TIniFile ini(IniPath());
        WriteDirectoryList(ini, {{Free, false}, {Kept, locked}});
        // A return of 0 from UpdateFile is taken as a successful write.
        ASSERT_EQ(ini.UpdateFile(), 0);
    }
    // Texts of the six columns of every row.
    std::vector<std::string> Cells() const
    {
        std::vector<std::string> all;
        for (int r = 0; r < ResultsOf(*Form).rowCount(); ++r) {
            std::string line;
            for (int c = 0; c < TResultsModel::ColumnCount; ++c)
                line +=
                    ResultsOf(*Form).data(ResultsOf(*Form).index(r, c), Qt::DisplayRole).toString().toStdString() + "|";
            all.push_back(line);
        }
        return all;
    }

    std::string Free;
    std::string Kept;
};

TEST_F(SessionWindowTest, MarksAndGroupsComeBackAndALockSetMeanwhileClearsItsMarks)
{
    // Names with non-ASCII bytes check that such paths survive the save and the load. odd and its
    // copy are 2000 bytes each; b1 and b2 are 900 bytes each.
    const std::string odd = TreeFile("free/caf\xe9 \xff.bin", PatternBytes(2000, 1));
    const std::string oddCopy = TreeFile("kept/caf\xe9 \xff.bin", PatternBytes(2000, 1));
    const std::string b1 = TreeFile("free/b", PatternBytes(900, 2));
    const std::string b2 = TreeFile("kept/b", PatternBytes(900, 2));
    Find<QCheckBox>(*Form, "ChkTrustHash")->setChecked(false);
    ScanToEnd();
    Mark(odd);
    Mark(b2);
    const std::vector<std::string> cellsBefore = Cells();
    Form.reset();
    // The first line of the session file is the format tag and the hash name, separated by a tab.
    ASSERT_EQ(FileLines(SessionPath()).front(), "TSDUPSESSION2\tCRC32");

    Reopen();
    EXPECT_EQ(Cells(), cellsBefore) << "same rows, texts and hashes";
    EXPECT_EQ(StatusOf(Row(odd)), kStatusMarked);
    EXPECT_EQ(StatusOf(Row(b2)), kStatusMarked);
    // The marked files are odd (2000 B) and b2 (900 B): 2900 / 1024 ≈ 2.83 KB.
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "2 file(s) selected, 2.83 KB");
    EXPECT_EQ(PanelLines(*Form).back(), kT + "Previous scan session loaded (2 duplicate groups).");
    const auto perf = PerfMessages();
    EXPECT_NE(
        std::find(perf.begin(), perf.end(), "LoadSessionFromFile: ListView populated (4 rows), done"), perf.end());

    Form.reset();
    // Locking "kept" while the window is closed means the reopened window finds b2 in a locked
    // folder, clears its mark and shows it as locked. odd, in "free", keeps its mark, which leaves
    // 2000 / 1024 ≈ 1.95 KB selected.
    SetKeptLocked(true);
    Reopen();
    EXPECT_EQ(StatusOf(Row(odd)), kStatusMarked);
    EXPECT_EQ(StatusOf(Row(b2)), kStatusLocked);
    EXPECT_FALSE(Row(b2).FileRec->Marked);
    EXPECT_EQ(Find<QLabel>(*Form, "LblStatus")->text().toStdString(), "1 file(s) selected, 1.95 KB");

    // The restored result is a result like any other: verification and actions work on it.
    VerifyMarked();
    EXPECT_EQ(Dialogs.Texts("message").back(),
        "Verification complete. All checked files in their respective groups are identical!");
    // Queues one Yes answer for the delete confirmation.
    Dialogs.Answers.push_back(TAnswer::Yes);
    Find<QPushButton>(*Form, "BtnDelete")->click();
    WaitForActions(*Form);
    EXPECT_EQ(Dialogs.Texts("message").back(), "1 files deleted (1.95 KB freed).");
    // Only the marked file is deleted; its copy in the locked folder stays.
    EXPECT_FALSE(Exists(odd));
    EXPECT_TRUE(Exists(oddCopy));

    // What is left is saved as it now is; the lock's cleared mark is saved as 0.
    Form.reset();
    const auto lines = FileLines(SessionPath());
    // Header, group count, file count, and the two rows of the b group. The count line reads 1, so
    // the group that lost odd is no longer saved.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "1");
    // The mark is the eighth field; times and the group's confirmation follow it.
    std::vector<std::string> fields;
    // Splits the last line at each tab; the loop ends after the field that has no tab after it.
    for (size_t start = 0, tab = 0; tab != std::string::npos; start = tab + 1) {
        tab = lines[4].find('\t', start);
        fields.push_back(lines[4].substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    }
    ASSERT_EQ(fields.size(), 11u) << lines[4];
    // Whichever b row comes last, its mark must be 0: b1 was never marked, and the lock cleared
    // b2's mark.
    EXPECT_EQ(fields[7], "0");
}

TEST_F(SessionWindowTest, ClosingDuringAScanDeletesTheSessionFile)
{
    TreeFile("free/a", "aa");
    TreeFile("kept/a", "aa");
    ScanToEnd();
    Form.reset();
    ASSERT_TRUE(Exists(SessionPath()));
    Reopen();
    Find<QPushButton>(*Form, "BtnScan")->click();
    // Closing while Running() is true must remove the session file rather than save one, so the
    // next start shows no rows.
    ASSERT_TRUE(Form->Scan().Running());
    Form.reset();
    EXPECT_FALSE(Exists(SessionPath()));
    Reopen();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(SessionWindowTest, DiscardThenCloseDeletesTheSessionFile)
{
    TreeFile("free/a", "aa");
    TreeFile("kept/a", "aa");
    ScanToEnd();
    // Answers the discard confirmation with Yes; closing afterwards must not write a new session.
    Dialogs.Answers.push_back(TAnswer::Yes);
    Find<QPushButton>(*Form, "BtnDiscardSession")->click();
    Form.reset();
    EXPECT_FALSE(Exists(SessionPath()));
}

TEST_F(SessionWindowTest, AnUnreadableSessionIsReportedAndTheWindowStillOpensAndCloses)
{
    TreeFile("free/a", "aa");
    TreeFile("kept/a", "aa");
    ScanToEnd();
    Form.reset();
    // Puts a directory where the session file was, so reading it at start and writing it at close
    // both fail.
    ASSERT_EQ(::unlink(SessionPath().c_str()), 0);
    MakeDirs(SessionPath());
    Dialogs.Log.clear();
    Reopen();
    EXPECT_EQ(Dialogs.Texts("error").size(), 1u);
    EXPECT_TRUE(Rows().empty());
    // Two folders in the list show that the rest of start-up still read the settings.
    EXPECT_EQ(Find<QListWidget>(*Form, "ListDirs")->count(), 2) << "the rest of the start ran";
    ScanToEnd();
    Form.reset();
    const auto perf = PerfMessages();
    EXPECT_EQ(perf.back().rfind("FormDestroy: end of explicit code", 0), 0u) << "the shut-down ran to its end";
    // The failed save at close ends up in the error log, and the shut-down still completes.
    EXPECT_NE(ReadWholeFile(DataFile(".log")).find("Could not save the session"), std::string::npos);
}

// Whatever the session file holds, the window starts and shows what it can.
struct BadSession {
    const char* Name;
    std::string Text;
    // Number of rows the window is expected to show after loading Text.
    size_t Rows;
};

class BadSessionTest : public SessionWindowTest, public ::testing::WithParamInterface<BadSession> { };

TEST_P(BadSessionTest, StartsAndShowsWhatItCan)
{
    // The fixture's window is closed first, so the next start reads the file written here.
    Form.reset();
    WriteFile(SessionPath(), GetParam().Text);
    Reopen();
    EXPECT_EQ(Rows().size(), GetParam().Rows);
    // None of these contents may raise an error box; the window shows what it can read or nothing
    // at all.
    EXPECT_TRUE(Dialogs.Texts("error").empty());
}

// Binary passes an explicit length of 13, which keeps its embedded NUL bytes. Truncated stops
// inside the second row and loads nothing. BillionsOfGroups claims 4000000000 groups, yet its two
// complete rows load. Rows with negative sizes and missing files still load. A 1 MiB line without
// the tag loads nothing.
INSTANTIATE_TEST_SUITE_P(Files, BadSessionTest,
    ::testing::Values(BadSession {"Binary", std::string("\x00\xff\x13\x10garbage\x00\x01", 13), 0},
        BadSession {"Truncated", "TSDUPSESSION2\tCRC32\r\n2\r\n2\r\n/x/a\t5\t1\t7\t1\t0\t1\t1\r\n/x/b\t5", 0},
        BadSession {"BillionsOfGroups",
            "TSDUPSESSION2\tCRC32\r\n4000000000\r\n2\r\n/x/a\t5\t1\t7\t1\t0\t1\t1\r\n"
            "/x/b\t5\t1\t7\t1\t0\t2\t0\r\n2000000000\r\n",
            2},
        BadSession {"NegativeSizesAndMissingFiles",
            "TSDUPSESSION2\tCRC32\r\n1\r\n2\r\n/gone/a\t-5\t1\t7\t1\t0\t1\t1\r\n/gone/b\t-5\t1\t7\t1\t0\t2\t1\r\n", 2},
        BadSession {"AMegabyteLine", std::string(1 << 20, '7') + "\r\n", 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SessionWindowTest, ActionsOnRestoredFilesThatVanishedFailForThoseFilesOnly)
{
    Form.reset();
    const std::string a = TreeFile("free/a", "aa");
    const std::string b = TreeFile("kept/a", "aa");
    // The session lists two paths that do not exist, and only /gone/a is marked (last field). The
    // real files in the tree are not listed in it.
    WriteFile(SessionPath(),
        "TSDUPSESSION2\tCRC32\r\n2\r\n2\r\n/gone/a\t5\t1\t7\t1\t0\t1\t1\r\n/gone/b\t5\t1\t7\t1\t0\t2\t0\r\n");
    Reopen();
    ASSERT_EQ(Rows().size(), 2u);
    // Queues two Yes answers for the confirmations.
    Dialogs.Answers.assign(2, TAnswer::Yes);
    Find<QPushButton>(*Form, "BtnDelete")->click();
    WaitForActions(*Form);
    // Deleting a missing file fails for that row only: nothing is freed, the row gets the
    // failed-delete status, and the real files stay.
    EXPECT_EQ(Dialogs.Texts("message").back(), "0 files deleted (0 B freed).");
    EXPECT_EQ(StatusOf(Row("/gone/a")), kStatusFailedDelete);
    EXPECT_TRUE(Exists(a));
    EXPECT_TRUE(Exists(b));
}
} // namespace
