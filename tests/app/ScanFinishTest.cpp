/*
 * Tests what the scan window does when a scan ends: the panel summary, the finish message box, the
 * sound, the notice sent to a loopback HTTP server, and the list of long or non-ASCII paths
 * written to a data file. The FinishTest fixture registers a root folder in SetUp. Each test fills
 * that folder, clicks the scan button and waits until the window is idle before checking anything.
 * Notices are switched on per test by writing a credentials file and ticking the finish boxes. The
 * server keeps each request so its body can be checked afterwards.
 */
#include "LoopbackHttpServer.h"
#include "ScanTestSupport.h"

#include <QCheckBox>
#include <QLabel>

#include <stdexcept>

namespace {
// Time prefix that every panel line is expected to start with, ahead of its text.
const std::string kT = "09:26:53  ";

class FinishTest : public ScanWindowTest {
protected:
    // Server is constructed before this body runs, so its base URL already exists. Setting
    // TelegramUrl here, before SetUp opens the window, points the window's notices at the loopback
    // server.
    FinishTest() { TelegramUrl = Server.BaseUrl(); }
    void SetUp() override
    {
        ScanWindowTest::SetUp();
        Root = TreeDir("r");
        // Registers the root as an unlocked scan folder, so every file a test puts under "r" is
        // scanned.
        Form->Folders().Append(Root, false);
    }
    // Groups of 2, 2 and 4 files.
    void MakeThreeGroups()
    {
        TreeFile("r/a1", "aa");
        TreeFile("r/a2", "aa");
        TreeFile("r/b1", "bbb");
        TreeFile("r/b2", "bbb");
        // The four 5000-byte files form the largest group, and its three extra copies make up most
        // of the wasted bytes.
        for (int i = 0; i < 4; ++i)
            TreeFile("r/c" + std::to_string(i), PatternBytes(5000, 3));
    }
    void EnableFinishNotices()
    {
        // The credentials file is written before the box is ticked. The assert below confirms that
        // the box kept its tick; the settings tests show that Telegram boxes need valid
        // credentials.
        WriteFile(DataFile(".telegram.ini"),
            "[Telegram]\r\nBotToken=123456789:AAbbCCddEEffGGhh_ii-JJkkLLmmNNooPPq\r\nChatID=-1001234567890\r\n");
        Find<QCheckBox>(*Form, "ChkTelegramFinish")->setChecked(true);
        ASSERT_TRUE(Find<QCheckBox>(*Form, "ChkTelegramFinish")->isChecked());
        Find<QCheckBox>(*Form, "ChkPlaySoundFinish")->setChecked(true);
    }
    // One entry per request the server received, in the order received, holding only the request
    // body.
    std::vector<std::string> TelegramTexts()
    {
        std::vector<std::string> out;
        for (const auto& r : Server.Requests())
            out.push_back(r.Body);
        return out;
    }

    LoopbackHttpServer Server;
    std::string Root;
};

TEST_F(FinishTest, ACompletedScanCountsEveryCopyAndNamesTheGroups)
{
    MakeThreeGroups();
    ScanToEnd();
    // The 3 groups hold 2 + 2 + 4 = 8 files. Their extra copies take 2 + 3 + 3 × 5000 = 15005
    // bytes, and 15005 / 1024 ≈ 14.65 KB.
    EXPECT_EQ(PanelFrom("Found ").front(),
        kT + "Found 3 duplicate group(s), 8 duplicate file(s) total, 14.65 KB in extra copies.");
    EXPECT_EQ(Dialogs.Texts("message"), std::vector<std::string> {"Finished! Found 3 duplicate groups."});
    EXPECT_EQ(Rows().size(), 8u);
}

TEST_F(FinishTest, ACompletedScanWithoutGroupsSoundsAndNotifiesButShowsNoBox)
{
    EnableFinishNotices();
    TreeFile("r/only", "x");
    // Set before the scan, so the check below can see that a completed scan clears it.
    Find<QLabel>(*Form, "LblRemaining")->setText("left over");
    ScanToEnd();
    EXPECT_TRUE(Dialogs.Texts("message").empty());
    EXPECT_EQ(
        PanelLines(*Form).back(), kT + "Found 0 duplicate group(s), 0 duplicate file(s) total, 0 B in extra copies.");
    // A completed scan sounds once even when it finds no groups, although no message box appears.
    EXPECT_EQ(Sound.Asterisk, 1);
    EXPECT_EQ(Find<QLabel>(*Form, "LblRemaining")->text().toStdString(), "");
    // Waits up to 20 seconds for the single request the server should receive.
    ASSERT_TRUE(Server.WaitForRequests(1, 20000));
    const std::vector<std::string> texts = TelegramTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(
        texts[0], "chat_id=-1001234567890&text=Twinsift%20Notice%3A%20Scan%20Processing%20Finished%20successfully%21");
}

TEST_F(FinishTest, ACancelledScanNeitherSoundsNorNotifiesAndKeepsTheRemainingText)
{
    EnableFinishNotices();
    MakeThreeGroups();
    // The second click, made while the scan is still running, cancels it; the cancel message
    // reports the 0 groups found so far.
    Find<QPushButton>(*Form, "BtnScan")->click();
    Find<QPushButton>(*Form, "BtnScan")->click();
    // Set after the cancel but before the finish handling has run; for a cancelled scan that
    // handling must leave the text as it is.
    Find<QLabel>(*Form, "LblRemaining")->setText("3 files / 1 KB left");
    WaitIdle();
    EXPECT_EQ(Dialogs.Texts("message"),
        std::vector<std::string> {"Cancelled. 0 duplicate group(s) found before stopping - results are incomplete."});
    EXPECT_EQ(Sound.Asterisk, 0);
    EXPECT_EQ(Find<QLabel>(*Form, "LblRemaining")->text().toStdString(), "3 files / 1 KB left");
    // Waits 300 ms and expects no request in that time.
    EXPECT_FALSE(Server.WaitForRequests(1, 300)) << "nothing may be sent";
}

TEST_F(FinishTest, AFailureWhoseFatalLineNeverArrivedIsStillReportedAsAnError)
{
    MakeThreeGroups();
    Find<QPushButton>(*Form, "BtnScan")->click();
    // Every status hand-over fails, the fatal line included.
    Form->Scan().InterceptStatus([](const std::string&) { throw std::runtime_error("window gone wrong"); });
    WaitIdle();
    EXPECT_TRUE(Form->Scan().Fatal());
    // The panel still shows the fatal line, carrying the exception type and its message.
    EXPECT_FALSE(PanelFrom(" - FATAL ERROR: std::runtime_error: window gone wrong").empty());
    EXPECT_TRUE(PanelFrom("Scan Complete.").empty());
    ASSERT_EQ(Dialogs.Texts("message").size(), 1u);
    // rfind with position 0 is a starts-with check: the message must begin with this text.
    EXPECT_EQ(Dialogs.Texts("message")[0].rfind("The scan stopped because of an error", 0), 0u);
    EXPECT_EQ(Sound.Asterisk, 0);
}

TEST_F(FinishTest, LongAndNonAsciiPathsAreListedInTheirOwnFile)
{
    // 240 characters in one name, plus the root path, make this path long. The second file has a
    // short name but contains non-ASCII bytes.
    const std::string longName(240, 'n');
    const std::string a = TreeFile("r/" + longName, "same");
    const std::string b = TreeFile("r/\xc3\xa4pfel.txt", "same");
    ScanToEnd();
    const std::vector<std::string> lines = PanelFrom("file(s) have a long path");
    ASSERT_FALSE(lines.empty());
    // The long-path notice comes directly before the counts line. Both files hold the same 4
    // bytes, which gives 1 group, 2 files and 4 B in extra copies.
    EXPECT_EQ(lines[0],
        kT +
            "2 file(s) have a long path or non-ASCII characters that could trip up older tools - "
            "see twinsift_longpaths.log for the full list.");
    EXPECT_EQ(lines[1], kT + "Found 1 duplicate group(s), 2 duplicate file(s) total, 4 B in extra copies.")
        << "after the counts come";
    const std::string text = ReadWholeFile(DataFile("_longpaths.log"));
    // Each entry starts with the full path, followed by a tab.
    EXPECT_NE(text.find(a + "\t"), std::string::npos);
    EXPECT_NE(text.find(b + "\t"), std::string::npos);
    const std::vector<std::string> fileLines = FileLines(DataFile("_longpaths.log"));
    ASSERT_EQ(fileLines.size(), 2u);
    // Exactly two line feeds for the two entries, and the file ends with CRLF.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(FinishTest, AScanWithoutSuchPathsLeavesAnOlderListInPlace)
{
    // A list left by an earlier run must survive a scan that finds no such paths.
    WriteFile(DataFile("_longpaths.log"), "older\r\n");
    MakeThreeGroups();
    ScanToEnd();
    EXPECT_EQ(ReadWholeFile(DataFile("_longpaths.log")), "older\r\n");
    EXPECT_TRUE(PanelFrom("long path").empty());
}

TEST_F(FinishTest, ALineBreakInAListedPathCannotSplitItsEntry)
{
    // This name holds a line feed as well as non-ASCII bytes; "plain" has neither, so only this
    // file is listed.
    const std::string a = TreeFile("r/two\nlines\xc3\xa4", "same");
    TreeFile("r/plain", "same");
    ScanToEnd();
    const std::vector<std::string> fileLines = FileLines(DataFile("_longpaths.log"));
    ASSERT_EQ(fileLines.size(), 1u);
    // The entry begins with the path, its line feed written as '?', then a tab, so the entry stays
    // on one line.
    EXPECT_EQ(fileLines[0].rfind(Root + "/two?lines\xc3\xa4\t", 0), 0u) << fileLines[0];
}
} // namespace
