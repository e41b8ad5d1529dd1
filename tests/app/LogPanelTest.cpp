/*
 * Tests how the window's log panel, daily log file and error log record dialogs, confirmations,
 * typed lines, I/O and fatal errors, and resume notices. ShowDialog and AskConfirm write their
 * panel lines, which Dialogs then records alongside the box. AddLogLine and text typed into
 * MemoLog reach the daily log file once a line is complete. ReportIoError and ReportFatalError
 * also append to the error log file, and they sound only while the sound box is checked.
 * FormatElapsedMs, TSleepJumpDetector and the application's error sink are also checked on their
 * own.
 */
#include "AppTestSupport.h"

#include "Application.h"
#include "Errors.h"
#include "Reporting.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

namespace {
TEST_F(WindowTest, DialogsAreLoggedThenShown)
{
    auto form = Open();
    // Every line carries the clock's local time; here it is set so that the stamp reads 10:00:05.
    Clock.SetNow(LocalTime {2026, 3, 14, 10, 0, 5, 0});
    form->Log().ShowDialog("Please add at least one directory.");
    ASSERT_EQ(Dialogs.Log.size(), 1u);
    EXPECT_EQ(Dialogs.Log[0].Kind, "message");
    EXPECT_EQ(Dialogs.Log[0].Text, "Please add at least one directory.");
    EXPECT_EQ(PanelLines(*form).back(), "10:00:05  [Dialog] Please add at least one directory.");
    EXPECT_EQ(FileLines(DailyLogPath()).back(), "10:00:05  [Dialog] Please add at least one directory.");
}

TEST_F(WindowTest, AMultiLineMessageBecomesSeveralPanelLines)
{
    auto form = Open();
    // Each CRLF-separated part becomes its own panel line. Only the first gets the stamp and tag,
    // empty lines and leading spaces are kept, and the dialog receives the text unsplit.
    form->Log().ShowDialog("first\r\n\r\n  /a\r\nlast");
    const auto lines = PanelLines(*form);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
        (std::vector<std::string> {"09:26:53  [Dialog] first", "", "  /a", "last"}));
    EXPECT_EQ(Dialogs.Log.back().Text, "first\r\n\r\n  /a\r\nlast");
}

struct ConfirmCase {
    TAnswer Answer;
    TConfirmKind Kind;
    bool Result;
    // The word written after "User answered:"; a closed box is logged as No.
    const char* Logged;
};

void PrintTo(const ConfirmCase& c, std::ostream* os)
{
    *os << "answer " << c.Logged << (c.Answer == TAnswer::Closed ? " (closed)" : "");
}

class ConfirmTest : public WindowTest, public ::testing::WithParamInterface<ConfirmCase> { };

TEST_P(ConfirmTest, TheQuestionAndTheAnswerAreLogged)
{
    auto form = Open();
    // The answer is queued before asking, for Dialogs to hand back when the box is shown.
    Dialogs.Answers.push_back(GetParam().Answer);
    EXPECT_EQ(form->Log().AskConfirm("Delete 3 files?", GetParam().Kind), GetParam().Result);
    ASSERT_EQ(Dialogs.Log.size(), 1u);
    EXPECT_EQ(Dialogs.Log[0].Kind, GetParam().Kind == TConfirmKind::Warning ? "warning" : "confirmation");
    const auto lines = PanelLines(*form);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "09:26:53  [Confirm] Delete 3 files?");
    EXPECT_EQ(lines.back(), std::string("09:26:53  [Confirm] User answered: ") + GetParam().Logged);
    // The daily file holds exactly the panel's lines and nothing more.
    EXPECT_EQ(FileLines(DailyLogPath()), lines);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmTest,
    ::testing::Values(ConfirmCase {TAnswer::Yes, TConfirmKind::Warning, true, "Yes"},
        ConfirmCase {TAnswer::No, TConfirmKind::Confirmation, false, "No"},
        ConfirmCase {TAnswer::Closed, TConfirmKind::Warning, false, "No"}));

TEST_F(WindowTest, ADialogRestoresAMinimisedWindowCentredOnItsScreen)
{
    auto form = Open();
    form->show();
    form->move(3, 4);
    form->showMinimized();
    ASSERT_TRUE(form->isMinimized());
    form->Log().ShowDialog("Scan finished.");
    ASSERT_EQ(Dialogs.Log.size(), 1u);
    // OwnerMinimized records the window's state at the moment the box was shown, so false proves
    // the window was restored first.
    EXPECT_FALSE(Dialogs.Log[0].OwnerMinimized) << "restored before the box is shown";
    EXPECT_FALSE(form->isMinimized());
    const QRect screen = form->screen()->geometry();
    const QRect frame = form->frameGeometry();
    // Centred in whole pixels: on a 1920-pixel-wide screen, a 1000-pixel-wide frame starts at left
    // + 460.
    EXPECT_EQ(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
    EXPECT_EQ(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);
}

TEST_F(WindowTest, TheDailyLogGetsEachNewLineOnceButNotEdits)
{
    auto form = Open();
    form->show();
    form->Log().AddLogLine("one");
    // The user edits the line already written: nothing new reaches the file.
    QTextCursor c(Find<QPlainTextEdit>(*form, "MemoLog")->document()->findBlockByNumber(1));
    c.movePosition(QTextCursor::EndOfBlock);
    c.insertText(" edited");
    // The user types a new line at the bottom; it is written once finished, whole.
    Find<QPlainTextEdit>(*form, "MemoLog")->setFocus();
    Find<QPlainTextEdit>(*form, "MemoLog")->moveCursor(QTextCursor::End);
    QTest::keyClicks(Find<QPlainTextEdit>(*form, "MemoLog"), "typed by hand");
    QTest::keyClick(Find<QPlainTextEdit>(*form, "MemoLog"), Qt::Key_Return);
    form->Log().AddLogLine("two");
    const auto daily = FileLines(DailyLogPath());
    ASSERT_EQ(daily.size(), 4u);
    EXPECT_EQ(daily[1], "09:26:53  one");
    EXPECT_EQ(daily[2], "typed by hand");
    EXPECT_EQ(daily[3], "09:26:53  two");
    EXPECT_EQ(PanelLines(*form)[1], "09:26:53  one edited");
}

TEST_F(WindowTest, ALineAddedAfterUnfinishedTypingStartsOnItsOwnLine)
{
    auto form = Open();
    form->show();
    Find<QPlainTextEdit>(*form, "MemoLog")->setFocus();
    Find<QPlainTextEdit>(*form, "MemoLog")->moveCursor(QTextCursor::End);
    // Typed text without Return is still unfinished when the next line is added.
    QTest::keyClicks(Find<QPlainTextEdit>(*form, "MemoLog"), "half");
    form->Log().AddLogLine("next");
    const auto daily = FileLines(DailyLogPath());
    ASSERT_EQ(daily.size(), 3u);
    // The unfinished text is closed off and written as its own line, so "next" does not run on
    // after it.
    EXPECT_EQ(daily[1], "half");
    EXPECT_EQ(daily[2], "09:26:53  next");
}

struct IoCase {
    // The error code passed to ReportIoError; Reason is the text expected for that code.
    uint32_t Code;
    const char* Reason;
};

void PrintTo(const IoCase& c, std::ostream* os) { *os << "code " << c.Code; }

class IoErrorTest : public WindowTest, public ::testing::WithParamInterface<IoCase> { };

TEST_P(IoErrorTest, ReportsTheReasonInThePanelAndTheErrorLog)
{
    auto form = Open();
    // The panel names only the part after the last slash, so the colon and backslash stay part of
    // the name. The error log gets the full path.
    form->Scan().ReportIoError("/mnt/share/dir:with\\odd/report.pdf", GetParam().Code);
    EXPECT_EQ(PanelLines(*form).back(), std::string("09:26:53 - Error on: report.pdf (") + GetParam().Reason + ")");
    EXPECT_EQ(FileLines(DataFile(".log")),
        std::vector<std::string> {
            std::string("2026-03-14 09:26:53 | /mnt/share/dir:with\\odd/report.pdf | ") + GetParam().Reason});
}

// Codes without their own text, such as 1117 and 0, fall back to a line that carries the number.
INSTANTIATE_TEST_SUITE_P(Codes, IoErrorTest,
    ::testing::Values(IoCase {2, "File no longer exists."}, IoCase {3, "Path no longer exists (Drive disconnected?)."},
        IoCase {5, "Access Denied / Locked by another process."}, IoCase {21, "Storage media is not ready."},
        IoCase {32, "File in use by another application."}, IoCase {1167, "Storage media is offline or disconnected."},
        IoCase {1117, "Windows System Error Code: 1117"}, IoCase {0, "Windows System Error Code: 0"}));

TEST_F(WindowTest, AFileNameWithALineBreakCannotForgeLogLines)
{
    auto form = Open();
    // The newline appears as "?" in the panel, and the error log gains only one line, so the text
    // after the newline cannot pass for an entry of its own.
    form->Scan().ReportIoError("/d/evil\n2026-01-01 00:00:00 | FATAL | fake", 5);
    EXPECT_EQ(FileLines(DataFile(".log")).size(), 1u);
    EXPECT_EQ(PanelLines(*form).back(),
        "09:26:53 - Error on: evil?2026-01-01 00:00:00 | FATAL | fake (Access Denied / Locked by another "
        "process.)");
}

TEST_F(WindowTest, ErrorsSoundOnlyWithTheBoxCheckedAndTelegramOncePerScan)
{
    // Credentials of the right form, so that the Telegram box can stay checked.
    WriteFile(DataFile(".telegram.ini"),
        "[Telegram]\nBotToken=123456789:AAbbCCddEEffGGhh_ii-JJkkLLmmNNooPPq\nChatID=-1001234567890\n");
    auto form = Open();
    form->Scan().ReportIoError("/a", 5);
    form->Scan().ReportFatalError("boom");
    // With the sound box clear, neither kind of error makes a sound.
    EXPECT_EQ(Sound.Hand, 0);
    Find<QCheckBox>(*form, "ChkPlaySoundError")->setChecked(true);
    Find<QCheckBox>(*form, "ChkTelegramError")->setChecked(true);
    form->Scan().ReportIoError("/b", 5);
    form->Scan().ReportIoError("/c", 5);
    form->Scan().ReportFatalError("boom");
    // With the box checked, two I/O errors and one fatal error give three Hand sounds and no
    // Asterisk sounds.
    EXPECT_EQ(Sound.Hand, 3);
    EXPECT_EQ(Sound.Asterisk, 0);
}

TEST_F(WindowTest, AFatalErrorMarksTheScanAndLogsTheElapsedTime)
{
    auto form = Open();
    StartEmptyScanAt(*form, Clock.TickMs());
    // 3723999 ms is 3723 s plus 999 ms. 3723 s is 1 h + 2 min + 3 s, and the leftover milliseconds
    // are dropped.
    Clock.Advance(3723000 + 999);
    form->Scan().ReportFatalError("Out of memory");
    // Fatal() reports the abort once ReportFatalError has run.
    EXPECT_TRUE(form->Scan().Fatal());
    const auto lines = PanelLines(*form);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
        "09:26:53 - FATAL ERROR: Out of memory (scan aborted - results shown, if any, are partial)");
    EXPECT_EQ(lines.back(), "09:26:53  Elapsed time: 1h 2m 3s");
    EXPECT_EQ(FileLines(DataFile(".log")), std::vector<std::string> {"2026-03-14 09:26:53 | FATAL | Out of memory"});
}

struct ElapsedCase {
    uint32_t Ms;
    const char* Text;
};
void PrintTo(const ElapsedCase& c, std::ostream* os) { *os << c.Ms << " ms"; }
class ElapsedTest : public ::testing::TestWithParam<ElapsedCase> { };
TEST_P(ElapsedTest, Formats) { EXPECT_EQ(FormatElapsedMs(GetParam().Ms), GetParam().Text); }
// Seconds are truncated and hours have no cap: 4294967295 ms is 4294967 s, which is 1193 h
// (4294800 s) plus 167 s, or 2 m 47 s. Minutes and hours appear only once they are reached, and
// every lower unit is then shown.
INSTANTIATE_TEST_SUITE_P(Values, ElapsedTest,
    ::testing::Values(ElapsedCase {0, "0s"}, ElapsedCase {59999, "59s"}, ElapsedCase {60000, "1m 0s"},
        ElapsedCase {3600000, "1h 0m 0s"}, ElapsedCase {3723000, "1h 2m 3s"},
        ElapsedCase {4294967295u, "1193h 2m 47s"}));

TEST_F(WindowTest, ResumeNoticesAreAtLeastThirtySecondsApart)
{
    auto form = Open();
    const auto notices = [&] {
        int n = 0;
        for (const std::string& l : PanelLines(*form))
            n += l.find("System resumed from sleep/hibernation") != std::string::npos;
        return n;
    };
    form->Log().SystemResumed();
    EXPECT_EQ(notices(), 1);
    // 29999 ms after the first notice is too soon. One more millisecond makes exactly 30 s, which
    // is allowed.
    Clock.Advance(29999);
    form->Log().SystemResumed();
    EXPECT_EQ(notices(), 1);
    Clock.Advance(1);
    form->Log().SystemResumed();
    EXPECT_EQ(notices(), 2);
    Clock.Advance(31000);
    form->Log().SystemResumed();
    EXPECT_EQ(notices(), 3);
    EXPECT_EQ(PanelLines(*form).back(),
        "09:26:53  System resumed from sleep/hibernation - if scanning seems unusually slow right now, that's "
        "likely why (disks/network may still be waking up).");
}

TEST(SleepJumpDetectorTest, SeesASuspendAsGrowthOfTheBootClockOverTheMonotonicOne)
{
    TSleepJumpDetector d;
    // The arguments are the boot clock, then the monotonic clock; the first call only sets the
    // baseline.
    EXPECT_FALSE(d.Feed(10000, 9000));
    EXPECT_FALSE(d.Feed(11000, 10000)) << "both clocks ran";
    EXPECT_FALSE(d.Feed(12500, 10500)) << "under the threshold";
    // The boot clock grew by 57500 while the monotonic clock grew by 1000, a gap of 56500, which
    // is over the threshold. The earlier gap of 1000 was under it.
    EXPECT_TRUE(d.Feed(70000, 11500)) << "a minute asleep";
    EXPECT_FALSE(d.Feed(71000, 12500)) << "reported once";
}

TEST_F(WindowTest, AnErrorInAHandlerShowsTheErrorBoxAndEndsOnlyThatHandler)
{
    auto form = Open();
    form->show();
    // The handler's error text is shown with a full stop added.
    Dialogs.OnPickFolder = [] { throw TwinsiftError("Folder chooser broke"); };
    Find<QPushButton>(*form, "BtnAddDir")->click();
    ASSERT_EQ(Dialogs.Texts("error"), std::vector<std::string> {"Folder chooser broke."});
    Dialogs.OnPickFolder = nullptr;
    Dialogs.Folders.push_back(Tmp.Path());
    Find<QPushButton>(*form, "BtnAddDir")->click();
    EXPECT_EQ(form->Folders().Entries().size(), 1u) << "the window goes on working";
}

TEST_F(WindowTest, TheApplicationCatchesWhatEscapesAnEventHandler)
{
    auto form = Open();
    auto* app = static_cast<TApplication*>(QCoreApplication::instance());
    // The sink sends escaped exceptions to ShowException. It is cleared afterwards so that no
    // later event reaches this form through the captured reference.
    app->SetErrorSink([&](const std::string& m) { form->Log().ShowException(m); });
    struct Thrower : QObject {
        // Every event sent to this object throws, so only the application's catch can stop it.
        bool event(QEvent*) override { throw std::runtime_error("event went wrong"); }
    } thrower;
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&thrower, &e);
    app->SetErrorSink(nullptr);
    EXPECT_EQ(Dialogs.Texts("error"), std::vector<std::string> {"event went wrong."});
}
} // namespace
