/*
 * Checks how the configuration file for TTelegramAlerter is located, created, parsed and reported
 * through LoadTelegramConfig, TelegramOptionChanged, CreateBlankTelegramConfig and
 * RunTelegramTest. The fixture points the program and data folders at a fresh temporary tree and
 * resets cached paths around each test. It collects every shown text and finally asserts that none
 * of them contains the token. After each call, the tests inspect file contents, permission bits,
 * folder listings and the alerter's state.
 */
#include "TelegramConfig.h"
#include "DataFolder.h"
#include "LoopbackHttpServer.h"
#include "TelegramAlerter.h"
#include "TelegramTestValues.h"
#include "TestUtil.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// These dialog texts are compared whole. The created and invalid texts usually arrive with
// Located's path suffix.
const std::string kCreatedText = "Created a blank Telegram configuration file. Add your BotToken and ChatID under "
                                 "[Telegram], then use Telegram Test.";
const std::string kInvalidText = "The Telegram credentials are missing or do not look valid. Add a BotToken and "
                                 "ChatID under [Telegram]; Telegram notifications will not send until they are valid.";
const std::string kQueuedText = "Telegram test message queued. Check the configured chat shortly to confirm delivery.";

// Returns sorted entry names without . and .., or an empty list if the folder cannot be opened.
// Tests use it to assert both that no file was made and that no temporary file remains.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The program runs from <tmp>/app/tw; its data folder is the program folder unless a test
// moves it. Every shown text is collected.
class TelegramConfig : public testing::Test {
protected:
    TempDir FTmp;
    // FTmp must stay declared before FApp, whose initialiser reads it.
    std::string FApp = FTmp / "app";
    std::vector<std::string> FShown;
    TShowDialogSink FShow = [this](const std::string& text) { FShown.push_back(text); };

    void SetUp() override
    {
        MakeDirs(FApp);
        // Caches are reset before the paths are set so an earlier test's resolved path cannot leak
        // in. TearDown resets them again for the next test.
        ResetCachesForTesting();
        SetExePathForTesting(FApp + "/tw");
        SetDataFolderForTesting(FApp);
    }
    void TearDown() override
    {
        ResetCachesForTesting();
        for (const std::string& text : FShown)
            EXPECT_EQ(text.find(kValidToken), std::string::npos) << "token shown in: " << text;
    }
    // The file sits beside the program name tw in the app folder, matching the exe path set in
    // SetUp.
    std::string ConfigPath() const { return FApp + "/tw.telegram.ini"; }
    std::string Located(const std::string& text) const
    {
        return text + "\r\n\r\nConfiguration file:\r\n" + ConfigPath();
    }
};

TEST_F(TelegramConfig, PathIsSharedByAllInstances) { EXPECT_EQ(TelegramConfigPath(), ConfigPath()); }

TEST_F(TelegramConfig, StartupReadOfAMissingFileCreatesNothingShowsNothingAndDisarms)
{
    TTelegramAlerter alerter;
    alerter.SetCredentials(kValidToken, kValidChatId);
    alerter.SetEnabled(true);

    // With flags false, false, a missing file is neither created nor reported, yet the earlier
    // credentials are cleared and the alerter is disarmed.
    EXPECT_FALSE(LoadTelegramConfig(&alerter, false, false, FShow));
    EXPECT_TRUE(FShown.empty());
    EXPECT_TRUE(Names(FApp).empty());
    EXPECT_FALSE(alerter.Enabled());
    EXPECT_EQ(alerter.BotToken(), "");
    EXPECT_EQ(alerter.ChatId(), "");
}

TEST_F(TelegramConfig, CheckingABoxWithoutAFileCreatesAPrivateBlankOneAndUnchecksTwice)
{
    TTelegramAlerter alerter;
    // With umask 0, the resulting bits are exactly what the code asks for, so 0600 shows it
    // requests owner-only access.
    const mode_t oldMask = ::umask(0);
    const bool keep = TelegramOptionChanged(true, &alerter, FShow);
    ::umask(oldMask);

    // Creating the blank file still returns false and leaves the alerter disarmed, since the new
    // file holds no credentials.
    EXPECT_FALSE(keep);
    EXPECT_EQ(ReadWholeFile(ConfigPath()), "[Telegram]\r\nBotToken=\r\nChatID=\r\n\r\n");
    struct stat st { };
    ASSERT_EQ(::stat(ConfigPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Names(FApp), std::vector<std::string> {"tw.telegram.ini"}); // no temporary file left
    EXPECT_EQ(FShown, std::vector<std::string> {Located(kCreatedText)});
    EXPECT_FALSE(alerter.Enabled());

    FShown.clear();
    // The second check finds the blank file and reports invalid credentials instead of creating a
    // file, and the file stays as it was.
    EXPECT_FALSE(TelegramOptionChanged(true, &alerter, FShow));
    EXPECT_EQ(FShown, std::vector<std::string> {Located(kInvalidText)});
    EXPECT_EQ(ReadWholeFile(ConfigPath()), kBlankTelegramConfig);
}

TEST_F(TelegramConfig, LocationNamesTheDataFolderWhenTheProgramFolderIsNotUsed)
{
    const std::string data = FTmp / "data";
    MakeDirs(data);
    SetDataFolderForTesting(data);

    // A null alerter is accepted. When the data folder differs from the program folder, the
    // created text gets a suffix naming that folder instead of Located's.
    EXPECT_FALSE(TelegramOptionChanged(true, nullptr, FShow));
    EXPECT_EQ(FShown,
        std::vector<std::string> {kCreatedText +
            "\r\n\r\nThe program directory is not writable, so this configuration is stored in:\r\n" + data +
            "/tw.telegram.ini"});
    EXPECT_EQ(ReadWholeFile(data + "/tw.telegram.ini"), kBlankTelegramConfig);
}

TEST_F(TelegramConfig, UncheckingReadsNothing)
{
    TTelegramAlerter alerter;
    alerter.SetCredentials(kValidToken, kValidChatId);
    alerter.SetEnabled(true);
    // Unchecking returns true without touching the file system, the dialog or the alerter's armed
    // state.
    EXPECT_TRUE(TelegramOptionChanged(false, &alerter, FShow));
    EXPECT_TRUE(Names(FApp).empty());
    EXPECT_TRUE(FShown.empty());
    EXPECT_TRUE(alerter.Enabled());
}

TEST_F(TelegramConfig, BlankFileNeverReplacesOneThatIsThere)
{
    WriteFile(ConfigPath(), "[Telegram]\nBotToken=mine\n");
    // The existing file makes creation fail with EEXIST. Its content is kept and no temporary file
    // is left beside it.
    EXPECT_EQ(CreateBlankTelegramConfig(ConfigPath()), EEXIST);
    EXPECT_EQ(ReadWholeFile(ConfigPath()), "[Telegram]\nBotToken=mine\n");
    EXPECT_EQ(Names(FApp), std::vector<std::string> {"tw.telegram.ini"});
}

// The bot token must never land in a file others can read, nor be written where a planted link
// points.
TEST_F(TelegramConfig, TheBlankFileIsPrivateUnderAnyUmaskAndNeverFollowsALink)
{
    // Under 0277 a requested 0600 would drop to 0400, and under 0777 to 0. Finding 0600 each time
    // shows the result does not depend on the umask.
    for (const mode_t mask : {0, 0277, 0777}) {
        SCOPED_TRACE(mask);
        ::unlink(ConfigPath().c_str());
        const mode_t oldMask = ::umask(mask);
        const int err = CreateBlankTelegramConfig(ConfigPath());
        ::umask(oldMask);
        ASSERT_EQ(err, 0);
        struct stat st { };
        // lstat examines the entry itself, so a link would not pass as the file.
        ASSERT_EQ(::lstat(ConfigPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(Names(FApp), std::vector<std::string> {"tw.telegram.ini"});
    }
    ::unlink(ConfigPath().c_str());
    const std::string elsewhere = FTmp / "elsewhere.ini";
    // A dangling link stands where the file would go. The toggle must fail, the target must not
    // appear, and the link stays the only entry.
    ASSERT_EQ(::symlink(elsewhere.c_str(), ConfigPath().c_str()), 0);
    EXPECT_FALSE(TelegramOptionChanged(true, nullptr, FShow));
    EXPECT_NE(::access(elsewhere.c_str(), F_OK), 0) << "the link's target was created";
    EXPECT_EQ(Names(FApp), std::vector<std::string> {"tw.telegram.ini"});
}

struct ContentCase {
    const char* Name;
    std::string Content;
    bool Valid;
    std::string Token; // as handed to the alerter
    std::string ChatId;
};
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.Name; }

class TelegramConfigContent : public TelegramConfig, public testing::WithParamInterface<ContentCase> { };

TEST_P(TelegramConfigContent, CheckingABoxArmsOnlyWithValidCredentials)
{
    WriteFile(ConfigPath(), GetParam().Content);
    TTelegramAlerter alerter;

    // A valid file arms the alerter silently. Otherwise the alerter is disarmed and the invalid
    // text is shown, yet the parsed values are still handed over, as Token and ChatId expect.
    EXPECT_EQ(TelegramOptionChanged(true, &alerter, FShow), GetParam().Valid);
    EXPECT_EQ(alerter.Enabled(), GetParam().Valid);
    EXPECT_EQ(alerter.BotToken(), GetParam().Token);
    EXPECT_EQ(alerter.ChatId(), GetParam().ChatId);
    if (GetParam().Valid)
        EXPECT_TRUE(FShown.empty());
    else
        EXPECT_EQ(FShown, std::vector<std::string> {Located(kInvalidText)});

    // The start-up read judges the same but never speaks.
    FShown.clear();
    EXPECT_EQ(LoadTelegramConfig(&alerter, false, false, FShow), GetParam().Valid);
    EXPECT_TRUE(FShown.empty());
}

// The cases fix the parser rules. Section and key names ignore case and surrounding blanks, a ;
// line is skipped, and bare line feeds work. Values lose surrounding blanks, quotes and a trailing
// control character. The first of a repeated key wins even across sections, and keys outside
// [Telegram] are ignored.
INSTANTIATE_TEST_SUITE_P(Files, TelegramConfigContent,
    testing::Values(
        ContentCase {"Valid", "[Telegram]\r\nBotToken=" + kValidToken + "\r\nChatID=" + kValidChatId + "\r\n\r\n", true,
            kValidToken, kValidChatId},
        ContentCase {"BlanksCaseCommentsAndLineFeeds",
            "; mine\n [ telegram ] \n  bottoken =  \t" + kValidToken + " \t\nCHATID=   @my_channel\x01\n", true,
            kValidToken, "@my_channel"},
        ContentCase {"QuotedValues", "[Telegram]\r\nBotToken=\"" + kValidToken + "\"\r\nChatID=\" 12345 \"\r\n", true,
            kValidToken, "12345"},
        ContentCase {"FirstOfRepeatedKeys",
            "[Telegram]\r\nChatID=12345\r\n[Telegram]\r\nBotToken=" + kValidToken + "\r\nChatID=x\r\n", true,
            kValidToken, "12345"},
        ContentCase {
            "TokenValidChatBlank", "[Telegram]\r\nBotToken=" + kValidToken + "\r\nChatID=\r\n", false, kValidToken, ""},
        ContentCase {"ChatIdTooShort", "[Telegram]\r\nBotToken=" + kValidToken + "\r\nChatID=1234\r\n", false,
            kValidToken, "1234"},
        ContentCase {"TokenMalformed", "[Telegram]\r\nBotToken=12a:" + std::string(35, 'x') + "\r\nChatID=12345\r\n",
            false, "12a:" + std::string(35, 'x'), "12345"},
        ContentCase {"KeysInAnotherSection",
            "[Other]\r\nBotToken=" + kValidToken + "\r\nChatID=" + kValidChatId + "\r\n", false, "", ""},
        ContentCase {
            "KeysBeforeAnySection", "BotToken=" + kValidToken + "\r\nChatID=" + kValidChatId + "\r\n", false, "", ""},
        ContentCase {"Empty", "", false, "", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TelegramConfig, AFolderInThePlaceOfTheFileCannotBeRead)
{
    MakeDirs(ConfigPath());
    TTelegramAlerter alerter;
    alerter.SetCredentials(kValidToken, kValidChatId);
    alerter.SetEnabled(true);

    EXPECT_FALSE(TelegramOptionChanged(true, &alerter, FShow));
    // A directory at the path yields the read-failure text with the system error string, and the
    // alerter is disarmed and cleared.
    EXPECT_EQ(FShown,
        std::vector<std::string> {
            "Could not read the Telegram configuration file:\r\n" + ConfigPath() + "\r\n\r\nIs a directory"});
    EXPECT_FALSE(alerter.Enabled());
    EXPECT_EQ(alerter.BotToken(), "");
}

// Root ignores permission bits, so these run in a child that has become user 65534.
class TelegramConfigUnprivileged : public TelegramConfig {
protected:
    // 0755 on both folders lets the other user reach and read ConfigPath but not create anything
    // there.
    void SetUp() override
    {
        TelegramConfig::SetUp();
        // The other user may enter and read, never write.
        ::chmod(FTmp.Path().c_str(), 0755);
        ::chmod(FApp.c_str(), 0755);
    }

    // Runs LoadTelegramConfig with both flags on as the other user; returns the texts shown
    // and the alerter's state afterwards.
    std::string RunUnprivileged()
    {
        std::string out;
        const bool ok = RunAsNobody(
            [] {
                TTelegramAlerter alerter;
                alerter.SetCredentials(kValidToken, kValidChatId);
                alerter.SetEnabled(true);
                // The result lists each shown text followed by |, then valid or invalid, armed or
                // disarmed, and whether both credentials ended empty or were kept.
                std::string result;
                const bool valid =
                    LoadTelegramConfig(&alerter, true, true, [&](const std::string& text) { result += text + "|"; });
                result += valid ? "valid" : "invalid";
                result += alerter.Enabled() ? ",armed" : ",disarmed";
                result += alerter.BotToken().empty() && alerter.ChatId().empty() ? ",empty" : ",kept";
                return result;
            },
            out);
        EXPECT_TRUE(ok);
        // The token set inside the child must not surface in anything it reports.
        EXPECT_EQ(out.find(kValidToken), std::string::npos);
        return out;
    }
};

TEST_F(TelegramConfigUnprivileged, UnwritableDataFolderReportsTheCreateFailure)
{
    // With both flags on, a missing file is to be created. The denied create is reported, the
    // alerter is disarmed and cleared, and no file appears.
    EXPECT_EQ(RunUnprivileged(),
        "Could not create the Telegram configuration file:\r\n" + ConfigPath() +
            "\r\n\r\nPermission denied|invalid,disarmed,empty");
    EXPECT_TRUE(Names(FApp).empty());
}

TEST_F(TelegramConfigUnprivileged, UnreadableFileReportsTheReadFailure)
{
    WriteFile(ConfigPath(), "[Telegram]\r\nBotToken=" + kValidToken + "\r\nChatID=" + kValidChatId + "\r\n");
    ::chmod(ConfigPath().c_str(), 0600);
    // A 0600 file owned by the test user cannot be read by the other user, so the read failure is
    // reported and nothing is kept.
    EXPECT_EQ(RunUnprivileged(),
        "Could not read the Telegram configuration file:\r\n" + ConfigPath() +
            "\r\n\r\nPermission denied|invalid,disarmed,empty");
}

class TelegramTestButton : public TelegramConfig {
protected:
    LoopbackHttpServer FServer;
    // FServer is declared first so its URL exists when this immediately invoked lambda builds the
    // endpoint with the same short limits as the sender tests.
    TTelegramAlerter FAlerter {[this] {
        TTelegramEndpoint e;
        e.BaseUrl = FServer.BaseUrl();
        e.Timeouts = {200ms, 200ms, 300ms, 500ms};
        return e;
    }()};
    int FSendCalls = 0;
    // Counts calls so tests can show that RunTelegramTest never reached the send sink, beyond
    // checking the server.
    TSendTelegramSink FSend = [this](const std::string& text) {
        ++FSendCalls;
        FAlerter.Send(text);
    };
};

TEST_F(TelegramTestButton, ValidFileSendsExactlyOneTestMessageAndSaysSo)
{
    WriteFile(ConfigPath(), "[Telegram]\r\nBotToken=" + kValidToken + "\r\nChatID=" + kValidChatId + "\r\n");
    // The queued notice is checked before the sender is awaited, so it does not depend on
    // delivery.
    RunTelegramTest(&FAlerter, FShow, FSend);

    EXPECT_EQ(FShown, std::vector<std::string> {kQueuedText});
    ASSERT_TRUE(WaitForTelegramSenders(10s));
    const auto requests = FServer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The fixed test text is form-encoded like any other, with blanks as %20.
    EXPECT_EQ(requests[0].Body, "chat_id=" + kValidChatId + "&text=Twinsift%20Telegram%20test%20message.");
}

TEST_F(TelegramTestButton, BlankChatIdShowsTheInvalidMessageAndSendsNothing)
{
    WriteFile(ConfigPath(), "[Telegram]\r\nBotToken=" + kValidToken + "\r\nChatID=\r\n");
    RunTelegramTest(&FAlerter, FShow, FSend);

    EXPECT_EQ(FShown, std::vector<std::string> {Located(kInvalidText)});
    // Zero sink calls and zero senders in flight show the invalid file stopped the test before any
    // send.
    EXPECT_EQ(FSendCalls, 0);
    EXPECT_EQ(TelegramSendsInFlight(), 0);
    EXPECT_TRUE(FServer.Requests().empty());
}

TEST_F(TelegramTestButton, MissingFileCreatesTheBlankOneAndSendsNothing)
{
    RunTelegramTest(&FAlerter, FShow, FSend);
    // A missing file takes the same creation path as checking the option, with the same text and
    // blank content.
    EXPECT_EQ(FShown, std::vector<std::string> {Located(kCreatedText)});
    EXPECT_EQ(FSendCalls, 0);
    EXPECT_EQ(ReadWholeFile(ConfigPath()), kBlankTelegramConfig);
}

} // namespace
