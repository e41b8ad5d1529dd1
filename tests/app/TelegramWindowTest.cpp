/*
 * Tests the window's Telegram options against a loopback HTTP server that records each request: a
 * blank config file created when a box is checked without one, boxes kept or dropped by whether
 * the credentials look valid, the test button, start-up from saved options, and how error notices
 * are limited during a scan. The fixture points the window's Telegram URL at the server before any
 * test opens the window, and dialog texts are checked never to include the bot token.
 */
#include "AppTestSupport.h"
#include "LoopbackHttpServer.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Token written to config files; tests expect it in the request path and never in a dialog.
const std::string kToken = "123456789:AAbbCCddEEffGGhh_ii-JJkkLLmmNNooPPq";
// Chat id written to config and expected in each request body.
const std::string kChat = "-1001234567890";

// A window whose Telegram messages go to a real server on loopback.
class TelegramWindowTest : public WindowTest {
protected:
    // Set in the constructor, before any test calls Open, so the window sends to the loopback
    // server.
    TelegramWindowTest() { TelegramUrl = Server.BaseUrl(); }
    std::string ConfigPath() const { return DataFile(".telegram.ini"); }
    void WriteValidConfig()
    {
        // The spaces around the token check that the value is trimmed: the request path must hold
        // it without them.
        WriteFile(ConfigPath(), "[Telegram]\r\nBotToken= " + kToken + " \r\nChatID=" + kChat + "\r\n");
    }
    // Request bodies in the order the server received them.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        for (const auto& r : Server.Requests())
            out.push_back(r.Body);
        return out;
    }
    // Every dialog the window showed, none of which may name the token.
    void ExpectNoTokenShown()
    {
        for (const auto& d : Dialogs.Log)
            EXPECT_EQ(d.Text.find(kToken), std::string::npos);
    }

    // Owned by the fixture, so it lives as long as each test's window.
    LoopbackHttpServer Server;
};

TEST_F(TelegramWindowTest, CheckingWithoutAFileCreatesABlankOneAndUnchecksTwice)
{
    auto form = Open();
    // Clicks 5 pixels from the left at mid-height so a real mouse toggle reaches the box, not a
    // setChecked call.
    QTest::mouseClick(Find<QCheckBox>(*form, "ChkTelegramFinish"), Qt::LeftButton, {},
        QPoint(5, Find<QCheckBox>(*form, "ChkTelegramFinish")->height() / 2));
    // With no config file the box is unchecked again and a blank file is created.
    EXPECT_FALSE(Find<QCheckBox>(*form, "ChkTelegramFinish")->isChecked());
    ASSERT_EQ(Dialogs.Log.size(), 1u);
    EXPECT_EQ(Dialogs.Log[0].Text,
        "Created a blank Telegram configuration file. Add your BotToken and ChatID under "
        "[Telegram], then use Telegram Test.\r\n\r\nConfiguration file:\r\n" +
            ConfigPath());
    EXPECT_EQ(ReadWholeFile(ConfigPath()), "[Telegram]\r\nBotToken=\r\nChatID=\r\n\r\n");
    struct stat st { };
    ASSERT_EQ(stat(ConfigPath().c_str(), &st), 0);
    // The created file is readable and writable by its owner only, as it is meant to hold
    // credentials.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The second click finds the blank file: the credentials fail the check, the box stays off,
    // and no request is sent.
    QTest::mouseClick(Find<QCheckBox>(*form, "ChkTelegramFinish"), Qt::LeftButton, {},
        QPoint(5, Find<QCheckBox>(*form, "ChkTelegramFinish")->height() / 2));
    EXPECT_FALSE(Find<QCheckBox>(*form, "ChkTelegramFinish")->isChecked());
    ASSERT_EQ(Dialogs.Log.size(), 2u);
    EXPECT_EQ(Dialogs.Log[1].Text.rfind("The Telegram credentials are missing or do not look valid.", 0), 0u);
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(TelegramWindowTest, ValidCredentialsKeepTheBoxAndUncheckingReadsNothing)
{
    WriteValidConfig();
    auto form = Open();
    Find<QCheckBox>(*form, "ChkTelegramError")->setChecked(true);
    EXPECT_TRUE(Find<QCheckBox>(*form, "ChkTelegramError")->isChecked());
    EXPECT_TRUE(Dialogs.Log.empty());
    // The file is deleted after checking, so unchecking is shown to read nothing: no dialog and no
    // file made again.
    ASSERT_EQ(unlink(ConfigPath().c_str()), 0);
    Find<QCheckBox>(*form, "ChkTelegramError")->setChecked(false);
    EXPECT_TRUE(Dialogs.Log.empty()) << "unchecking must not look for the file";
    EXPECT_FALSE(std::ifstream(ConfigPath()).good());
}

TEST_F(TelegramWindowTest, TestButtonSendsOneMessageEvenWithBothBoxesOff)
{
    WriteValidConfig();
    auto form = Open();
    // The test button sends even though neither box is checked; WaitForRequests waits up to 5000
    // ms.
    Find<QPushButton>(*form, "BtnTelegramTest")->click();
    ASSERT_TRUE(Server.WaitForRequests(1, 5000));
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Target, "/bot" + kToken + "/sendMessage");
    // The body is form-encoded, with spaces as %20.
    EXPECT_EQ(requests[0].Body, "chat_id=" + kChat + "&text=Twinsift%20Telegram%20test%20message.");
    ASSERT_EQ(Dialogs.Log.size(), 1u);
    EXPECT_EQ(
        Dialogs.Log[0].Text, "Telegram test message queued. Check the configured chat shortly to confirm delivery.");
    ExpectNoTokenShown();
}

TEST_F(TelegramWindowTest, BlankChatIdSendsNothingFromTheTestButton)
{
    WriteFile(ConfigPath(), "[Telegram]\r\nBotToken=" + kToken + "\r\nChatID=\r\n");
    auto form = Open();
    Find<QPushButton>(*form, "BtnTelegramTest")->click();
    ASSERT_EQ(Dialogs.Log.size(), 1u);
    EXPECT_EQ(Dialogs.Log[0].Text.rfind("The Telegram credentials are missing", 0), 0u);
    // A 300 ms wait confirms that no request arrives.
    EXPECT_FALSE(Server.WaitForRequests(1, 300));
    ExpectNoTokenShown();
}

// Settings ask for both boxes; only valid credentials let them come up checked.
TEST_F(TelegramWindowTest, StartUpChecksTheBoxesOnlyWithValidCredentials)
{
    // The first window opens with no config file, so the saved options must not check the boxes.
    WriteIni("[Options]\nTelegramOnError=1\nTelegramOnFinish=1\n");
    {
        auto form = Open();
        EXPECT_FALSE(Find<QCheckBox>(*form, "ChkTelegramError")->isChecked());
        EXPECT_FALSE(std::ifstream(ConfigPath()).good()) << "start-up never creates the file";
    }
    // Rewritten before the second start, since the first window's close may have saved over it.
    WriteIni("[Options]\nTelegramOnError=1\nTelegramOnFinish=1\n");
    WriteValidConfig();
    auto form = Open();
    EXPECT_TRUE(Find<QCheckBox>(*form, "ChkTelegramError")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(*form, "ChkTelegramFinish")->isChecked());
    EXPECT_TRUE(Dialogs.Log.empty());
}

TEST_F(TelegramWindowTest, ErrorNoticesGoOutOncePerScanAndFatalOnesAlways)
{
    WriteValidConfig();
    auto form = Open();
    Find<QCheckBox>(*form, "ChkTelegramError")->setChecked(true);
    // Only the first I/O error of a scan sends a notice, naming only the file name; the fatal
    // error sends its own, so exactly two requests arrive.
    form->Scan().ReportIoError("/data/report.pdf", 32);
    form->Scan().ReportIoError("/data/other.pdf", 5);
    form->Scan().ReportFatalError("disk gone");
    ASSERT_TRUE(Server.WaitForRequests(2, 5000));
    // A third request is waited for 300 ms and must not come.
    EXPECT_FALSE(Server.WaitForRequests(3, 300));
    auto texts = Texts();
    // Sorted because the two notices may arrive in either order.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts,
        (std::vector<std::string> {
            "chat_id=" + kChat + "&text=Twinsift%20FATAL%20ERROR%3A%20disk%20gone",
            "chat_id=" + kChat +
                "&text=Twinsift%20Warning%21%20Error%20encountered%20on%3A%20report.pdf%20-%3E%20File%20in"
                "%20use%20by%20another%20application.",
        }));
}
} // namespace
