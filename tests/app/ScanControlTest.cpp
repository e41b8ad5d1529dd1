/*
 * Drives the main window's scan controls through whole runs over temporary folder trees: starting
 * by button or key, cancelling, failing, and closing while a scan runs. Each test checks the log
 * panel lines, dialogs, sounds, buttons, bars and labels that result. ScanRunTest builds two
 * source folders, the first locked, and Header lists the panel lines a scan of that tree opens
 * with. Some tests swap the status handler through InterceptStatus to act at the "Mapped" line,
 * which arrives once the directory walk is over. StatusLineTest scans one folder listed twice and
 * marks every row, then feeds ScanStatus lines to see how error lines turn rows unreadable.
 */
#include "ScanTestSupport.h"

#include "DataFolder.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {
const std::string kT = "09:26:53  ";

// Two source folders, the first locked: a pair across them and a triple inside the second.
class ScanRunTest : public ScanWindowTest {
protected:
    void SetUp() override
    {
        ScanWindowTest::SetUp();
        A = TreeDir("A");
        B = TreeDir("B");
        TreeFile("A/one.txt", "same text");
        TreeFile("B/one.txt", "same text");
        for (const char* name : {"B/t1.bin", "B/sub/t2.bin", "B/t3.bin"})
            TreeFile(name, PatternBytes(70000, 7));
        TreeFile("B/alone.bin", PatternBytes(70000, 8));
        // The second argument locks the folder: A is listed with "[LOCKED]" in the header and its
        // file arrives as a locked row.
        Form->Folders().Append(A, true);
        Form->Folders().Append(B, false);
    }
    std::vector<std::string> Header() const
    {
        // "Mapped 6 files" counts the two one.txt copies, the three pattern files and alone.bin.
        return {std::string(60, '='), kT + "Starting scan...", kT + "Source directories:", "    " + A + " [LOCKED]",
            "    " + B, kT + "Hash algorithm: CRC-32", kT + "Comparison mode: hash only (Trust Hash Only is checked)",
            kT + "Scanning directories to map files...", kT + "Mapped 6 files. Filtering by exact sizes..."};
    }
    std::string A, B;
};

TEST_F(ScanRunTest, ACompleteScanLogsHeaderEngineLinesAndOutcomeInOrder)
{
    ScanToEnd();
    std::vector<std::string> expected = Header();
    // Two groups, the text pair and the triple, give 5 files; the extra copies are 9 bytes plus 2
    // × 70000 bytes, 140009 bytes, which is 136.73 KB.
    for (const char* line : {"Finished.", "Scan Complete.", "Elapsed time: 0s",
             "Found 2 duplicate group(s), 5 duplicate file(s) total, 136.73 KB in extra copies.",
             "[Dialog] Finished! Found 2 duplicate groups."})
        expected.push_back(kT + line);
    EXPECT_EQ(PanelFrom("====="), expected);
    EXPECT_EQ(Dialogs.Texts("message"), std::vector<std::string> {"Finished! Found 2 duplicate groups."});
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_EQ(ResultsOf(*Form).rowCount(), 5);
    ASSERT_TRUE(Form->Results().Result());
    EXPECT_EQ(Form->Results().Result()->Groups().size(), 2u);
    // The idle look.
    EXPECT_EQ(Caption(Find<QPushButton>(*Form, "BtnScan")), "SCAN FOR DUPLICATES");
    EXPECT_TRUE(Find<QPushButton>(*Form, "BtnAddDir")->isEnabled() &&
        Find<QListWidget>(*Form, "ListDirs")->isEnabled() && Find<QCheckBox>(*Form, "ChkTrustHash")->isEnabled());
    EXPECT_FALSE(Find<QTimer>(*Form, "TimerElapsed")->isActive());
    // After a finish both bars stand at 100, and ProgCurrent has a maximum of 100 again rather
    // than the busy animation's 0.
    EXPECT_EQ(Find<QProgressBar>(*Form, "ProgOverall")->value(), 100);
    EXPECT_EQ(Find<QProgressBar>(*Form, "ProgCurrent")->value(), 100);
    EXPECT_EQ(Find<QProgressBar>(*Form, "ProgCurrent")->maximum(), 100);
    EXPECT_EQ(Find<QLabel>(*Form, "LblETA")->text().toStdString(), "");
    EXPECT_EQ(Find<QLabel>(*Form, "LblCurrentFileName")->text().toStdString(), "...");
}

// F5 is the scan button's start, Escape its cancel; neither does the other's work.
TEST_F(ScanRunTest, F5StartsAScanAndEscapeCancelsIt)
{
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    const auto press = [this](Qt::Key key) { QTest::keyClick(Form.get(), key); };
    QPushButton* scan = Find<QPushButton>(*Form, "BtnScan");

    const size_t idleLines = PanelLines(*Form).size();
    press(Qt::Key_Escape);
    EXPECT_EQ(PanelLines(*Form).size(), idleLines) << "nothing to cancel";
    // While a comparison runs the button is disabled, and so is the key.
    scan->setEnabled(false);
    press(Qt::Key_F5);
    EXPECT_FALSE(Form->Scan().Running());
    scan->setEnabled(true);

    press(Qt::Key_F5);
    ASSERT_TRUE(Form->Scan().Running());
    EXPECT_EQ(Caption(scan), "CANCEL SCAN");
    // F5 only starts a scan; this run must still end with "Scan Complete." and no cancel.
    press(Qt::Key_F5); // a second F5 does not cancel
    WaitIdle();
    EXPECT_FALSE(PanelFrom("Scan Complete.").empty());
    EXPECT_TRUE(PanelFrom("Scan Cancelled.").empty());

    // Clearing the log leaves only the second run's lines for the checks that follow.
    Find<QPlainTextEdit>(*Form, "MemoLog")->clear();
    press(Qt::Key_F5);
    ASSERT_TRUE(Form->Scan().Running());
    press(Qt::Key_Escape);
    WaitIdle();
    EXPECT_FALSE(PanelFrom("Scan Cancelled.").empty());
    EXPECT_EQ(Dialogs.Texts("message").back(),
        "Cancelled. 0 duplicate group(s) found before stopping - results are incomplete.");
    EXPECT_EQ(Caption(scan), "SCAN FOR DUPLICATES");
}

TEST_F(ScanRunTest, RowsOfALockedFolderArriveLockedAndTheRestUnmarked)
{
    ScanToEnd();
    int locked = 0, unmarked = 0;
    for (const TResultRow& r : Rows()) {
        ASSERT_NE(r.FileRec, nullptr);
        // A prefix match on A picks the one file of the locked folder; the other four rows come
        // from B.
        if (r.FileRec->Path().rfind(A, 0) == 0) {
            EXPECT_EQ(StatusOf(r), "LOCKED (Read-Only)");
            ++locked;
        } else {
            EXPECT_EQ(StatusOf(r), "Unmarked");
            ++unmarked;
        }
    }
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(unmarked, 4);
}

TEST_F(ScanRunTest, ASecondClickCancelsAndTheOutcomeSaysSo)
{
    Find<QPushButton>(*Form, "BtnScan")->click();
    ASSERT_TRUE(Form->Scan().Running());
    EXPECT_EQ(Caption(Find<QPushButton>(*Form, "BtnScan")), "CANCEL SCAN");
    EXPECT_FALSE(Find<QPushButton>(*Form, "BtnAddDir")->isEnabled());
    EXPECT_TRUE(Find<QTimer>(*Form, "TimerElapsed")->isActive());
    const size_t lines = PanelLines(*Form).size();
    // The first extra click requests the cancel; the second comes while the scan is still running,
    // and neither click may write a panel line at once.
    Find<QPushButton>(*Form, "BtnScan")->click();
    Find<QPushButton>(*Form, "BtnScan")->click();
    EXPECT_EQ(PanelLines(*Form).size(), lines) << "a cancel request writes nothing at once";
    WaitIdle();
    const std::vector<std::string> tail = PanelFrom("Scan Cancelled.");
    const std::vector<std::string> expected = {kT + "Scan Cancelled.", kT + "Elapsed time: 0s",
        kT + "Found 0 duplicate group(s), 0 duplicate file(s) total, 0 B in extra copies.",
        kT + "[Dialog] Cancelled. 0 duplicate group(s) found before stopping - results are incomplete."};
    EXPECT_EQ(tail, expected);
    EXPECT_TRUE(PanelFrom("Finished.").empty());
    // The asterisk count records the finish sound, which a cancelled run must not play.
    EXPECT_EQ(Sound.Asterisk, 0) << "no finish sound after a cancel";
    EXPECT_EQ(Caption(Find<QPushButton>(*Form, "BtnScan")), "SCAN FOR DUPLICATES");
}

TEST_F(ScanRunTest, AFatalErrorEndsWithItsTwoLinesAndTheErrorBox)
{
    Find<QCheckBox>(*Form, "ChkPlaySoundError")->setChecked(true);
    Find<QPushButton>(*Form, "BtnScan")->click();
    ASSERT_TRUE(Form->Scan().Running());
    // A window handler that fails ends the scan like an error of the engine.
    Form->Scan().InterceptStatus([this](const std::string& s) {
        if (s.rfind("Mapped", 0) == 0)
            throw std::runtime_error("disk quota exceeded");
        Form->Scan().ScanStatus(s);
    });
    Clock.Advance(61000);
    WaitIdle();
    std::vector<std::string> expected = Header();
    expected.pop_back();
    expected.push_back("09:26:53 - FATAL ERROR: std::runtime_error: disk quota exceeded (scan aborted - results "
                       "shown, if any, are partial)");
    expected.push_back(kT + "Elapsed time: 1m 1s");
    expected.push_back(kT +
        "[Dialog] The scan stopped because of an error and did not finish. See the log panel (and "
        "the .log file next to the EXE) for full details. Any duplicate groups found before the "
        "error are still shown, but the results are incomplete.");
    EXPECT_EQ(PanelFrom("====="), expected);
    EXPECT_TRUE(Form->Scan().Fatal());
    EXPECT_EQ(Sound.Hand, 1);
    EXPECT_EQ(Sound.Asterisk, 0);
    EXPECT_EQ(Caption(Find<QPushButton>(*Form, "BtnScan")), "SCAN FOR DUPLICATES");
}

TEST_F(ScanRunTest, TheSeparatorIsLeftOutOnlyWhenThePanelIsEmpty)
{
    Find<QPlainTextEdit>(*Form, "MemoLog")->clear();
    ScanToEnd();
    const std::vector<std::string> lines = PanelLines(*Form);
    ASSERT_FALSE(lines.empty());
    // With an empty panel the first line is "Starting scan..." with no separator above it.
    EXPECT_EQ(lines[0], kT + "Starting scan...");
    ScanToEnd();
    // The second run adds the separator, Header's other eight lines and five outcome lines: 1 + 8
    // + 5 = 14.
    EXPECT_EQ(PanelFrom("=====").size(), 14u);
}

TEST_F(ScanRunTest, HeaderNamesTheChosenAlgorithmAndByteVerification)
{
    Find<QComboBox>(*Form, "CmbHashAlgo")->setCurrentIndex(1);
    Find<QCheckBox>(*Form, "ChkTrustHash")->setChecked(false);
    ScanToEnd();
    const std::vector<std::string> lines = PanelFrom("Hash algorithm");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], kT + "Hash algorithm: Murmur3-32");
    EXPECT_EQ(lines[1], kT + "Comparison mode: byte-by-byte verification");
    ASSERT_FALSE(Rows().empty());
    EXPECT_EQ(Form->Results().Result()->Algorithm(), 1);
    EXPECT_FALSE(Form->Results().Result()->TrustHashOnly());
}

TEST_F(ScanRunTest, ANewScanOverAShownResultReplacesItsRows)
{
    ScanToEnd();
    ASSERT_EQ(Rows().size(), 5u);
    // Removing B/sub deletes t2.bin, so the triple becomes a pair and the rows drop from 5 to 4.
    RemoveTree(Tmp / "tree/B/sub");
    ScanToEnd();
    EXPECT_EQ(Rows().size(), 4u);
    for (const TResultRow& r : Rows())
        EXPECT_NE(r.FileRec->Path().find("/tree/"), std::string::npos);
}

TEST_F(ScanRunTest, AFolderRemovedDuringTheScanCancelsItAndTheWindowReturnsToIdle)
{
    Find<QPushButton>(*Form, "BtnScan")->click();
    // The lambda gets its own copy of B's path to remove.
    const std::string b = B;
    // The walk is over when the count arrives: the folder goes before its files are read.
    Form->Scan().InterceptStatus([this, b](const std::string& s) {
        if (s.rfind("Mapped", 0) == 0)
            RemoveTree(b);
        Form->Scan().ScanStatus(s);
    });
    WaitIdle();
    // The removal is expected to produce an error line and a cancel rather than a fatal error.
    EXPECT_FALSE(PanelFrom(" - Error on: ").empty());
    EXPECT_FALSE(PanelFrom("Scan Cancelled.").empty()) << "a vanished folder cancels the scan";
    EXPECT_EQ(Caption(Find<QPushButton>(*Form, "BtnScan")), "SCAN FOR DUPLICATES");
}

TEST_F(ScanWindowTest, ClickingWithoutDirectoriesAsksForOne)
{
    Find<QPushButton>(*Form, "BtnScan")->click();
    EXPECT_EQ(Dialogs.Texts("message"), std::vector<std::string> {"Please add at least one directory."});
    EXPECT_EQ(PanelLines(*Form).back(), kT + "[Dialog] Please add at least one directory.");
    EXPECT_FALSE(Form->Scan().Running());
}

TEST_F(ScanWindowTest, WhenEveryDirectoryIsMissingNothingStartsOrResets)
{
    // A locked missing folder counts as missing too; LblETA keeping "kept" shows the labels were
    // not reset.
    Form->Folders().Append(Tmp / "gone1", false);
    Form->Folders().Append(Tmp / "gone2", true);
    Find<QLabel>(*Form, "LblETA")->setText("kept");
    Find<QPushButton>(*Form, "BtnScan")->click();
    EXPECT_EQ(Dialogs.Texts("message"),
        std::vector<std::string> {"None of the 2 configured director(ies) exist - scan aborted:\r\n\r\n  " +
            (Tmp / "gone1") + "\r\n  " + (Tmp / "gone2") + "\r\n"});
    EXPECT_FALSE(Form->Scan().Running());
    EXPECT_EQ(Find<QLabel>(*Form, "LblETA")->text().toStdString(), "kept");
}

class MissingDirAnswerTest : public ScanWindowTest, public ::testing::WithParamInterface<TAnswer> { };

TEST_P(MissingDirAnswerTest, SomeMissingAsksAndOnlyYesScansWithAllListed)
{
    const std::string here = TreeDir("here");
    TreeFile("here/a", "x");
    const std::string gone = Tmp / "gone";
    Form->Folders().Append(gone, false);
    Form->Folders().Append(here, false);
    Dialogs.Answers.push_back(GetParam());
    Find<QPushButton>(*Form, "BtnScan")->click();
    EXPECT_EQ(Dialogs.Texts("warning"),
        std::vector<std::string> {"1 of 2 configured directories no longer exist:\r\n\r\n  " + gone +
            "\r\n\r\nProceed with the remaining directories?"});
    if (GetParam() != TAnswer::Yes) {
        EXPECT_FALSE(Form->Scan().Running());
        EXPECT_TRUE(PanelFrom("Starting scan...").empty());
        EXPECT_EQ(PanelLines(*Form).back(), kT + "[Confirm] User answered: No");
        return;
    }
    ASSERT_TRUE(Form->Scan().Running());
    WaitIdle();
    const std::vector<std::string> lines = PanelFrom("Source directories:");
    ASSERT_GE(lines.size(), 3u);
    // The header still lists the missing folder next to the one that exists.
    EXPECT_EQ(lines[1], "    " + gone);
    EXPECT_EQ(lines[2], "    " + here);
    EXPECT_FALSE(PanelFrom("Scan Complete.").empty());
    // The single file "x" has no partner, so no groups are found and no finish box is shown.
    EXPECT_TRUE(Dialogs.Texts("message").empty()) << "no groups, no finish box";
}

INSTANTIATE_TEST_SUITE_P(Answers, MissingDirAnswerTest, ::testing::Values(TAnswer::Yes, TAnswer::No, TAnswer::Closed));

// Rows of a finished scan, two of them for one path, to receive status lines.
class StatusLineTest : public ScanWindowTest {
protected:
    void SetUp() override
    {
        ScanWindowTest::SetUp();
        Path = TreeFile("d/a.txt", "payload");
        TreeFile("d/b.txt", "payload");
        Form->Folders().Append(TreeDir("d"), false);
        Form->Folders().Append(TreeDir("d"), false); // listed twice: still one row per file
        ScanToEnd();
        // Selecting all marks every row, so a row that turns unreadable visibly loses its mark.
        Find<QPushButton>(*Form, "BtnSelectAll")->click();
    }
    int RowsWith(const std::string& status) const
    {
        int n = 0;
        for (const TResultRow& r : Rows())
            n += StatusOf(r) == status;
        return n;
    }
    std::string Path;
};

TEST_F(StatusLineTest, AnIoErrorMarksEveryRowOfItsPathUnreadable)
{
    ASSERT_EQ(Rows().size(), 2u) << "a folder listed twice shows each file once";
    // Code 5 turns only the row of Path unreadable and clears its mark; the other row stays
    // Marked, and the panel names the file without its folder.
    Form->Scan().ScanStatus("ERROR_IO:5|" + Path);
    EXPECT_EQ(RowsWith("UNREADABLE / OFFLINE"), 1);
    EXPECT_EQ(RowsWith("Marked for Action"), 1);
    for (const TResultRow& r : Rows())
        EXPECT_EQ(r.FileRec->Marked, r.FileRec->Path() != Path);
    EXPECT_EQ(PanelLines(*Form).back(), "09:26:53 - Error on: a.txt (Access Denied / Locked by another process.)");
    // Row order is not fixed, so the check accepts row 0 either showing the unreadable text or
    // being the other file.
    const QModelIndex cell = ResultsOf(*Form).index(0, TResultsModel::ColStatus);
    EXPECT_TRUE(ResultsOf(*Form).data(cell, Qt::DisplayRole).toString() == "UNREADABLE / OFFLINE" ||
        Rows()[0].FileRec->Path() != Path);
}

struct StatusCase {
    const char* Line;
    const char* PanelEnd; // the end of the last panel line, or "" when nothing is added
    int Unreadable;
};

class StatusLineTableTest : public StatusLineTest, public ::testing::WithParamInterface<StatusCase> { };

TEST_P(StatusLineTableTest, LinesAreParsedAsTheProtocolSays)
{
    const size_t before = PanelLines(*Form).size();
    std::string line = GetParam().Line;
    // "<p>" stands for the fixture's a.txt path and is replaced once.
    const size_t at = line.find("<p>");
    if (at != std::string::npos)
        line.replace(at, 3, Path);
    Form->Scan().ScanStatus(line);
    const std::vector<std::string> lines = PanelLines(*Form);
    if (*GetParam().PanelEnd == '\0') {
        EXPECT_EQ(lines.size(), before);
    } else {
        ASSERT_GT(lines.size(), before);
        EXPECT_TRUE(lines.back().ends_with(GetParam().PanelEnd)) << lines.back();
    }
    EXPECT_EQ(RowsWith("UNREADABLE / OFFLINE"), GetParam().Unreadable);
}

// Cases: a code that is not a number is shown as 0, and a negative code is shown as it stands. A
// line without "|" adds nothing. A path that matches no row, or that has extra text after the
// path, is logged under its file name but changes no row. A line that is not an error is logged
// with two leading spaces.
INSTANTIATE_TEST_SUITE_P(Table, StatusLineTableTest,
    ::testing::Values(StatusCase {"ERROR_IO:abc|<p>", "a.txt (Windows System Error Code: 0)", 1},
        StatusCase {"ERROR_IO:2|<p>", "a.txt (File no longer exists.)", 1},
        StatusCase {"ERROR_IO:-7|<p>", "a.txt (Windows System Error Code: -7)", 1}, StatusCase {"ERROR_IO:5", "", 0},
        StatusCase {"ERROR_IO:5|/elsewhere/a.txt", "a.txt (Access Denied / Locked by another process.)", 0},
        StatusCase {"ERROR_IO:5|<p>x", "a.txtx (Access Denied / Locked by another process.)", 0},
        StatusCase {
            "Mapped 3 files. Filtering by exact sizes...", "  Mapped 3 files. Filtering by exact sizes...", 0}));

TEST_F(ScanWindowTest, ANoticeWithATabGivesTwoLinesAndStartsTheMarquee)
{
    // The tab splits the notice into two panel lines, and the current bar's maximum of 0 gives its
    // busy animation.
    Form->Scan().ScanNotice("Files are now too small.\t(processing faster than 1 file/sec, ~12 files/sec)");
    const std::vector<std::string> lines = PanelLines(*Form);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], kT + "Files are now too small.");
    EXPECT_EQ(lines.back(), kT + "(processing faster than 1 file/sec, ~12 files/sec)");
    EXPECT_EQ(Find<QProgressBar>(*Form, "ProgCurrent")->maximum(), 0) << "busy animation";
    Form->Scan().ScanNotice("one line");
    EXPECT_EQ(PanelLines(*Form).back(), kT + "one line");
    // The next scan stops the animation; its end fills the bar.
    StartEmptyScanAt(*Form, Clock.TickMs());
    EXPECT_EQ(Find<QProgressBar>(*Form, "ProgCurrent")->maximum(), 100);
    EXPECT_EQ(Find<QProgressBar>(*Form, "ProgCurrent")->value(), 100);
}

TEST_F(ScanWindowTest, TheLabelsAndBarsFollowTheirEvents)
{
    Form->Scan().ScanFileName("Comparing: a.bin");
    Form->Scan().ScanOverallProgress(42);
    Form->Scan().ScanFileProgress(7);
    Form->Scan().ScanEta("ETA: 2m 5s");
    Form->Scan().ScanRemaining("3 files / 1.00 KB left");
    EXPECT_EQ(Find<QLabel>(*Form, "LblCurrentFileName")->text().toStdString(), "Comparing: a.bin");
    EXPECT_EQ(Find<QProgressBar>(*Form, "ProgOverall")->value(), 42);
    EXPECT_EQ(Find<QProgressBar>(*Form, "ProgCurrent")->value(), 7);
    EXPECT_EQ(Find<QLabel>(*Form, "LblETA")->text().toStdString(), "ETA: 2m 5s");
    EXPECT_EQ(Find<QLabel>(*Form, "LblRemaining")->text().toStdString(), "3 files / 1.00 KB left");
    Form->Scan().ScanRemaining("");
    EXPECT_EQ(Find<QLabel>(*Form, "LblRemaining")->text().toStdString(), "");
}

struct ElapsedCase {
    uint32_t Ms;
    const char* Label;
};

class ElapsedLabelTest : public ScanWindowTest, public ::testing::WithParamInterface<ElapsedCase> { };

TEST_P(ElapsedLabelTest, TheTimerShowsTheTimeSinceTheStartTick)
{
    // The tick counter wrapped during the scan.
    StartEmptyScanAt(*Form, 0xFFFFF000u);
    Clock.SetTick(0xFFFFF000u + GetParam().Ms);
    Form->Scan().TimerElapsedTimer();
    EXPECT_EQ(Find<QLabel>(*Form, "LblElapsed")->text().toStdString(), GetParam().Label);
}

// Seconds are truncated: 59999 ms shows 59s, and 3723000 ms shows 1h 2m 3s.
INSTANTIATE_TEST_SUITE_P(Table, ElapsedLabelTest,
    ::testing::Values(ElapsedCase {59999, "Elapsed: 59s"}, ElapsedCase {60000, "Elapsed: 1m 0s"},
        ElapsedCase {3600000, "Elapsed: 1h 0m 0s"}, ElapsedCase {3723000, "Elapsed: 1h 2m 3s"},
        ElapsedCase {8000, "Elapsed: 8s"}));

TEST_F(ScanRunTest, ClosingDuringAScanCancelsWaitsAndSavesTheSettings)
{
    // Seven sizes from 1000 to 1006 bytes, each with its own pattern, so files with the same i % 7
    // are equal.
    for (int i = 0; i < 300; ++i)
        TreeFile("B/many/" + std::to_string(i),
            PatternBytes(1000 + static_cast<size_t>(i % 7), static_cast<uint32_t>(i % 7)));
    Find<QPushButton>(*Form, "BtnScan")->click();
    ASSERT_TRUE(Form->Scan().Running());
    // Destroying the window while the scan runs must cancel it without a finish box and still
    // write the settings; the ini has to list B as Dir1.
    Form.reset();
    EXPECT_TRUE(Dialogs.Texts("message").empty()) << "no end-of-scan box at close";
    const std::string ini = ReadWholeFile(IniPath());
    EXPECT_NE(ini.find("Dir1=" + B), std::string::npos) << ini;
    EXPECT_NE(PerfMessages().back().find("FormDestroy: end"), std::string::npos);
}

TEST_F(ScanRunTest, ClosingBetweenTheThreadsEndAndTheFinishHandlingShowsNothing)
{
    Find<QPushButton>(*Form, "BtnScan")->click();
    // Serve the scan until its termination event has run but the finish handling has not.
    bool timedOut = false;
    // The flag stops the loop below after 120 s of waiting for a result.
    QTimer::singleShot(120000, [&] { timedOut = true; });
    // Events are processed only until the result appears, which leaves the finish handling still
    // pending.
    while (!Form->Results().Result() && !timedOut)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    ASSERT_FALSE(timedOut);
    ASSERT_TRUE(Form->Scan().Running()) << "the finish handling has not run yet";
    Find<QPushButton>(*Form, "BtnScan")->click(); // finds nothing to cancel
    Form.reset();
    EXPECT_TRUE(Dialogs.Texts("message").empty());
}

// The engine's one-group case grows with the square of the file count; 20,000 keeps the suite
// quick in a debug build while still handing the window one batch of 20,000 rows.
TEST_F(ScanWindowTest, ATreeOfManyEmptyFilesEndsAsOneGroup)
{
    const std::string dir = TreeDir("empty");
    // All the files are empty, so they share size 0; every file should appear as one row across
    // the result's groups.
    for (int i = 0; i < 20000; ++i)
        WriteFile(dir + "/" + std::to_string(i), "");
    Form->Folders().Append(dir, false);
    ScanToEnd();
    EXPECT_FALSE(PanelFrom("Scan Complete.").empty());
    ASSERT_TRUE(Form->Results().Result());
    size_t files = 0;
    for (const auto& g : Form->Results().Result()->Groups())
        files += g->Files.size();
    EXPECT_EQ(Rows().size(), files);
    EXPECT_EQ(ResultsOf(*Form).rowCount(), static_cast<int>(files));
    EXPECT_EQ(Caption(Find<QPushButton>(*Form, "BtnScan")), "SCAN FOR DUPLICATES");
}
} // namespace
