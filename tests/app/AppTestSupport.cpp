/*
 * Implements the shared test doubles and fixture helpers for the window tests. TScriptedDialogs
 * logs each dialog through Record and hands out queued answers and folders in order. A test
 * therefore scripts its replies before clicking, then reads them back through Texts or
 * FolderStarts. WindowTest points the program at a folder under its temporary directory with a
 * manual clock, builds forms from Services, and turns Qt's event loop through ServeWhile until a
 * scan or file action ends.
 */
#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTableView>

#include "DataFolder.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QWidget>

#include <cstdio>

void TScriptedDialogs::Record(const std::string& kind, QWidget* owner, const QString& text, const std::string& start)
{
    // The owner's minimized state is taken when the dialog is shown, and a null owner counts as
    // not minimized.
    Log.push_back({kind, text.toStdString(), owner && owner->isMinimized(), start});
    if (EchoToStderr)
        std::fprintf(stderr, "[%s] %s\n", kind.c_str(), text.toUtf8().constData());
}

void TScriptedDialogs::ShowMessage(QWidget* owner, const QString&, const QString& text)
{
    Record("message", owner, text);
}

TAnswer TScriptedDialogs::AskYesNo(QWidget* owner, const QString&, const QString& text, TConfirmKind kind)
{
    Record(kind == TConfirmKind::Warning ? "warning" : "confirmation", owner, text);
    // Once the script runs out, every further question is answered No.
    if (Answers.empty())
        return TAnswer::No;
    const TAnswer a = Answers.front();
    Answers.pop_front();
    return a;
}

void TScriptedDialogs::ShowError(QWidget* owner, const QString&, const QString& text) { Record("error", owner, text); }

std::optional<std::string> TScriptedDialogs::PickFolder(QWidget* owner, const QString& title, const std::string& start)
{
    Record("folder", owner, title, start);
    // The hook runs before the queue is read, so it can still change Folders. An empty queue
    // returns nullopt, which stands for a cancelled chooser.
    if (OnPickFolder)
        OnPickFolder();
    if (Folders.empty())
        return std::nullopt;
    auto f = Folders.front();
    Folders.pop_front();
    return f;
}

std::vector<std::string> TScriptedDialogs::Texts(const std::string& kind) const
{
    std::vector<std::string> r;
    for (const Shown& s : Log)
        if (s.Kind == kind)
            r.push_back(s.Text);
    return r;
}

std::vector<std::string> TScriptedDialogs::FolderStarts() const
{
    std::vector<std::string> r;
    for (const Shown& s : Log)
        if (s.Kind == "folder")
            r.push_back(s.Start);
    return r;
}

std::vector<std::string> FileLines(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string text = ReadWholeFile(path);
    size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a newline is still kept, and a trailing newline adds no empty line,
        // because pos then equals the size. For example, "a CR LF b" gives {"a","b"}.
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = eol + 1;
    }
    return lines;
}

WindowTest::WindowTest()
{
    // Cached state is cleared here and in the destructor, so nothing cached by one test reaches
    // the next.
    ResetCachesForTesting();
    MakeDirs(AppDir());
    SetExePathForTesting(AppDir() + "twinsift");
    // The clock is pinned to one moment, so date-based names such as DailyLogPath are the same in
    // every run.
    Clock.SetNow(LocalTime {2026, 3, 14, 9, 26, 53, 0});
}

WindowTest::~WindowTest() { ResetCachesForTesting(); }

TFormServices WindowTest::Services()
{
    TFormServices s;
    s.Dialogs = &Dialogs;
    s.Sound = &Sound;
    s.SelfCheck = SelfCheck;
    s.DesktopBus = false;
    s.Telegram.BaseUrl = TelegramUrl;
    return s;
}

std::unique_ptr<TForm1> WindowTest::Open() { return std::make_unique<TForm1>(Services()); }

std::vector<std::string> WindowTest::PerfMessages() const
{
    std::vector<std::string> messages;
    for (const std::string& line : FileLines(DataFile(".perf.log"))) {
        size_t pos = 0;
        // Skips three " | " separators and keeps what follows. For "t | a | b | msg" the finds
        // land at 1, 5 and 9, giving "msg". A line with fewer separators is kept whole.
        for (int i = 0; i < 3 && pos != std::string::npos; ++i)
            pos = line.find(" | ", pos == 0 ? 0 : pos + 3);
        messages.push_back(pos == std::string::npos ? line : line.substr(pos + 3));
    }
    return messages;
}

std::vector<std::string> WindowTest::PanelLines(const TForm1& form)
{
    std::vector<std::string> lines;
    for (QTextBlock b = Find<QPlainTextEdit>(form, "MemoLog")->document()->begin(); b.isValid(); b = b.next())
        if (b.next().isValid() || !b.text().isEmpty())
            lines.push_back(b.text().toStdString());
    return lines;
}

TRowState StateNamed(const std::string& text)
{
    for (TRowState s : {TRowState::Unmarked, TRowState::Marked, TRowState::Locked, TRowState::FailedDelete,
             TRowState::FailedRecycle, TRowState::FailedMove, TRowState::Mismatch, TRowState::Unreadable})
        if (text == StateText(s))
            return s;
    throw std::runtime_error("no state shows as " + text);
}

bool ServeWhile(const std::function<bool()>& busy, int timeoutMs)
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    // The timer can only fire inside processEvents, so timedOut is checked after each pass.
    // WaitForMoreEvents sleeps until an event arrives instead of spinning.
    QObject::connect(&guard, &QTimer::timeout, [&] { timedOut = true; });
    guard.start(timeoutMs);
    while (busy() && !timedOut)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return !timedOut;
}

void WindowTest::WaitUntilIdle(TForm1& form, int timeoutMs)
{
    // ASSERT_TRUE returns only from this helper. A calling test that must stop on a timeout has to
    // check for the fatal failure itself.
    ASSERT_TRUE(ServeWhile([&] { return form.Scan().Running(); }, timeoutMs)) << "the scan did not end";
}

void WindowTest::WaitForActions(TForm1& form, int timeoutMs)
{
    ASSERT_TRUE(ServeWhile([&] { return form.Actions().Busy(); }, timeoutMs)) << "the file action did not end";
}

void WindowTest::StartEmptyScanAt(TForm1& form, uint32_t tick)
{
    const std::string folder = Tmp / "empty-scan";
    MakeDirs(folder);
    // Checking Holds first lets a test call this more than once without listing the folder twice.
    if (!form.Folders().Holds(folder))
        form.Folders().Append(folder, false);
    Clock.SetTick(tick);
    Find<QPushButton>(form, "BtnScan")->click();
    WaitUntilIdle(form);
}
