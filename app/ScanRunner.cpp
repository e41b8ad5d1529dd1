#include "ScanRunner.h"

#include "DataFolder.h"
#include "DesktopSignals.h"
#include "DisplayText.h"
#include "DupFinder.h"
#include "FileWrite.h"
#include "IoErrors.h"
#include "LogFiles.h"
#include "LogPanel.h"
#include "FolderAccess.h"
#include "Notifier.h"
#include "PathText.h"
#include "ProgressPanel.h"
#include "Reporting.h"
#include "ResultsTable.h"
#include "ScanOptionsBox.h"
#include "ScanThread.h"
#include "SourceFolders.h"

#include <QApplication>
#include <QEventLoop>
#include <QShortcut>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {
// Every file of a group beyond the first is an extra copy; together they are the space the
// copies take.
std::string CountsLine(const TDupFinder& result)
{
    size_t files = 0;
    int64_t extra = 0;
    for (const auto& g : result.Groups()) {
        files += g->Files.size();
        if (!g->Files.empty())
            extra += static_cast<int64_t>(g->Files.size() - 1) * g->Files.front()->Size;
    }
    char buf[200];
    std::snprintf(buf, sizeof buf, "Found %zu duplicate group(s), %zu duplicate file(s) total, %s in extra copies.",
        result.Groups().size(), files, FormatSize(extra).c_str());
    return buf;
}

// One line per entry, path and reason split by the last TAB. A line break or TAB inside the
// path would split or shift the entry, so those bytes are shown as '?'.
std::string LongPathListText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos)
            text += OneLineText(line);
        else
            text += OneLineText(std::string_view(line).substr(0, tab)) + line.substr(tab);
        text += "\r\n";
    }
    return text;
}
} // namespace

TScanRunner::TScanRunner(TParts parts, bool useTaskbar, QObject* parent) : QObject(parent), FParts(parts)
{
    setObjectName("ScanRunner");
    FElapsedTimer = new QTimer(this);
    FElapsedTimer->setObjectName("TimerElapsed");
    FElapsedTimer->setInterval(500);
    connect(FElapsedTimer, &QTimer::timeout, this, [this] { FParts.Log.RunHandler([this] { TimerElapsedTimer(); }); });
    if (useTaskbar)
        FTaskbar = TTaskbarProgress::Create();
    // The keys work anywhere in the window; each is enabled only while it can act, so that it
    // takes no key from other parts when it could not.
    QWidget* window = FParts.Progress.window();
    FStartKey = new QShortcut(QKeySequence(Qt::Key_F5), window);
    FCancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    for (QShortcut* key : {FStartKey, FCancelKey}) {
        key->setContext(Qt::WindowShortcut);
        key->setAutoRepeat(false);
    }
    FStartKey->setObjectName("KeyStartScan");
    FCancelKey->setObjectName("KeyCancelScan");
    FCancelKey->setEnabled(false);
    connect(FStartKey, &QShortcut::activated, this, [this] { FParts.Log.RunHandler([this] { StartKeyPressed(); }); });
    connect(FCancelKey, &QShortcut::activated, this, [this] { FParts.Log.RunHandler([this] { CancelKeyPressed(); }); });
}

TScanRunner::~TScanRunner()
{
    if (FThread)
        StopAtClose();
}

std::string TScanRunner::FormatElapsed() const { return FormatElapsedMs(GetTickCount() - FStartTick); }

void TScanRunner::TimerElapsedTimer() { FParts.Progress.ShowElapsed("Elapsed: " + FormatElapsed()); }

void TScanRunner::SetRunning(bool running)
{
    FParts.Progress.SetScanning(running);
    FStartKey->setEnabled(!running);
    FCancelKey->setEnabled(running);
    if (FOnRunningChanged)
        FOnRunningChanged(running);
}

void TScanRunner::ScanClick()
{
    if (FThread) {
        // Between the thread's end and the finish handling the finder is already detached, and
        // this does nothing.
        FThread->Cancel();
        return;
    }
    TLogPanel& log = FParts.Log;
    const std::vector<TDirSetting> dirs = FParts.Folders.Entries();
    if (dirs.empty()) {
        log.ShowDialog("Please add at least one directory.");
        return;
    }
    std::string missing;
    int missingCount = 0;
    for (const TDirSetting& d : dirs)
        if (!FolderExists(d.Path)) {
            missing += "  " + d.Path + "\r\n";
            ++missingCount;
        }
    const int total = static_cast<int>(dirs.size());
    if (missingCount == total) {
        log.ShowDialog("None of the " + std::to_string(total) +
            " configured director(ies) exist - scan aborted:\r\n\r\n" + missing);
        return;
    }
    if (missingCount > 0 &&
        !log.AskConfirm(std::to_string(missingCount) + " of " + std::to_string(total) +
                " configured directories no longer exist:\r\n\r\n" + missing +
                "\r\nProceed with the remaining directories?",
            TConfirmKind::Warning))
        return;
    StartScan();
}

void TScanRunner::StartKeyPressed()
{
    // As a click would: not while the button is disabled (a comparison runs), and never as a
    // cancel.
    if (!FThread && FParts.Progress.ScanEnabled())
        ScanClick();
}

void TScanRunner::CancelKeyPressed()
{
    if (FThread)
        ScanClick();
}

void TScanRunner::StartScan()
{
    TLogPanel& log = FParts.Log;
    // The rows go first: they point into the old result.
    FParts.Results.DiscardResult();
    FParts.Progress.ResetForScan();
    FFatal = false;
    FUnreadableFolders = 0;
    FParts.Notifier.ScanStarted();
    FStartTick = GetTickCount();
    FElapsedTimer->start();

    FParts.Folders.RebuildLocks();
    FParts.Folders.NoteScanned();

    const std::vector<TDirSetting> dirs = FParts.Folders.Entries();
    if (log.LineCount() > 0)
        log.AddPanelLine(std::string(60, '='));
    log.AddLogLine("Starting scan...");
    log.AddPanelLine(TimeText(NowLocal()) + "  Source directories:");
    for (const TDirSetting& d : dirs)
        log.AddPanelLine("    " + OneLineText(d.Path) + (d.Locked ? " [LOCKED]" : ""));
    log.AddPanelLine(TimeText(NowLocal()) + "  Hash algorithm: " + FParts.Options.AlgorithmCaption());
    const bool trustHash = FParts.Options.TrustHashOnly();
    log.AddPanelLine(TimeText(NowLocal()) +
        (trustHash ? "  Comparison mode: hash only (Trust Hash Only is checked)"
                   : "  Comparison mode: byte-by-byte verification"));

    std::vector<std::string> roots;
    roots.reserve(dirs.size());
    for (const TDirSetting& d : dirs)
        roots.push_back(d.Path);
    FThread = std::make_unique<TScanThread>(roots, trustHash, FParts.Options.Algorithm(), FParts.Options.ReadAhead());
    SetRunning(true);
    // Hand-overs run only when this thread processes events again, so none is missed here.
    TScanThread& t = *FThread;
    t.OnStatus = [this](const std::string& s) { ScanStatus(s); };
    t.OnIoError = [this](const TIoError& e) { FileUnreadable(e.Path, e.Code); };
    t.OnFatalError = [this](const std::string& message) { ReportFatalError(message); };
    t.OnFolderError = [this](const std::string& path, int err) { ReportFolderError(path, err); };
    t.OnCurrentFile = [this](const std::string& s) { ScanFileName(s); };
    t.OnOverallProgress = [this](int p) { ScanOverallProgress(p); };
    t.OnFileProgress = [this](int p) { ScanFileProgress(p); };
    t.OnGroupsFound = [this](
                          const std::vector<TDuplicateGroup*>& g, const std::vector<int>& n) { ScanGroupsFound(g, n); };
    t.OnEta = [this](const std::string& s) { ScanEta(s); };
    t.OnFilesLeft = [this](const std::string& s) { ScanRemaining(s); };
    t.OnNotice = [this](const std::string& s) { ScanNotice(s); };
    t.OnTerminate = [this] { FParts.Log.RunHandler([this] { ScanTerminated(); }); };
}

// The engine reports errors as typed events; a line that still arrives in the status wire form
// (the form the log and older callers know) is understood the same way.
void TScanRunner::ScanStatus(const std::string& text)
{
    static constexpr std::string_view kFatal = "FATAL_ERROR:";
    if (text.starts_with(kFatal)) {
        ReportFatalError(text.substr(kFatal.size()));
        return;
    }
    uint32_t code = 0;
    std::string path;
    if (!ParseIoErrorStatus(text, code, path)) {
        FParts.Log.AddLogLine(text);
        return;
    }
    if (text.find('|') != std::string::npos) {
        FileUnreadable(path, code);
    }
}

void TScanRunner::FileUnreadable(const std::string& path, uint32_t code)
{
    ReportIoError(path, code);
    FParts.Results.MarkUnreadable(path);
}

void TScanRunner::ReportIoError(const std::string& path, uint32_t code)
{
    const std::string reason = WinErrorText(code);
    const std::string name = OneLineText(ExtractFileName(path));
    FParts.Log.AddPanelLine(TimeText(NowLocal()) + " - Error on: " + name + " (" + reason + ")");
    FParts.Notifier.IoError(name, reason);
    AppendErrorLog(FormatIoErrorLine(OneLineText(path), reason));
}

void TScanRunner::ReportFolderError(const std::string& path, int err)
{
    ++FUnreadableFolders;
    FParts.Log.AddLogLine("Could not read folder: " + OneLineText(path) + " (" + std::strerror(err) + ")");
}

void TScanRunner::ReportFatalError(const std::string& message)
{
    FFatal = true;
    FParts.Log.AddPanelLine(
        TimeText(NowLocal()) + " - FATAL ERROR: " + message + " (scan aborted - results shown, if any, are partial)");
    FParts.Log.AddPanelLine(TimeText(NowLocal()) + "  Elapsed time: " + FormatElapsed());
    AppendErrorLog(FormatFatalErrorLine(OneLineText(message)));
    FParts.Notifier.FatalError(message);
}

void TScanRunner::ScanFileName(const std::string& text) { FParts.Progress.ShowCurrentFile(text); }

void TScanRunner::ScanOverallProgress(int percent)
{
    FParts.Progress.SetOverall(percent);
    if (FTaskbar)
        FTaskbar->SetProgress(percent);
}

void TScanRunner::ScanFileProgress(int percent) { FParts.Progress.SetFileProgress(percent); }

void TScanRunner::ScanGroupsFound(const std::vector<TDuplicateGroup*>& groups, const std::vector<int>& numbers)
{
    for (size_t i = 0; i < groups.size() && i < numbers.size(); ++i)
        FParts.Results.AddGroup(*groups[i], numbers[i]);
}

void TScanRunner::ScanEta(const std::string& text) { FParts.Progress.ShowEta(text); }

void TScanRunner::ScanRemaining(const std::string& text) { FParts.Progress.ShowRemaining(text); }

void TScanRunner::ScanNotice(const std::string& text)
{
    const std::string time = TimeText(NowLocal());
    const size_t tab = text.find('\t');
    if (tab == std::string::npos) {
        FParts.Log.AddPanelLine(time + "  " + text);
    } else {
        FParts.Log.AddPanelLine(time + "  " + text.substr(0, tab));
        FParts.Log.AddPanelLine(time + "  " + text.substr(tab + 1));
    }
    FParts.Progress.SetMarquee(true);
}

void TScanRunner::ScanTerminated()
{
    if (!FThread)
        return;
    TScanThread& t = *FThread;
    if (!t.FFatalError) {
        const bool cancelled = t.Finder() && t.Finder()->Cancelled();
        FParts.Log.AddLogLine(cancelled ? "Scan Cancelled." : "Scan Complete.");
        FParts.Log.AddPanelLine(TimeText(NowLocal()) + "  Elapsed time: " + FormatElapsed());
    } else if (!FFatal) {
        // The thread failed without its fatal line reaching us (the hand-over itself failed):
        // report it here, or the end would be taken for a success.
        ReportFatalError(t.FErrorMessage.empty() ? "Unknown fatal error during scan." : t.FErrorMessage);
    }
    std::unique_ptr<TDupFinder> result = t.DetachFinder();
    const bool haveResult = result != nullptr;
    FParts.Results.SetResult(std::move(result));
    if (haveResult && FOnNewResult)
        FOnNewResult();
    // The thread object must outlive its own termination event: it is freed from the event
    // queue, after this handler has returned.
    QTimer::singleShot(0, this, [this] { FParts.Log.RunHandler([this] { ScanFinished(); }); });
}

void TScanRunner::ScanFinished()
{
    // At close the shut-down owns the thread; nothing of the end of a scan runs then.
    if (FClosing)
        return;
    TLogPanel& log = FParts.Log;
    FThread.reset();
    FParts.Progress.ShowScanEnd();
    FElapsedTimer->stop();
    SetRunning(false);
    if (FTaskbar)
        FTaskbar->Clear();
    QApplication::alert(FParts.Progress.window(), 0);
    ReportLongPaths();

    const TDupFinder* result = FParts.Results.Result();
    if (FFatal) {
        log.ShowDialog("The scan stopped because of an error and did not finish. See the log panel (and the .log file "
                       "next to the EXE) for full details. Any duplicate groups found before the error are still "
                       "shown, but the results are incomplete.");
    } else if (result && result->Cancelled()) {
        ReportCounts(*result);
        log.ShowDialog("Cancelled. " + std::to_string(result->Groups().size()) +
            " duplicate group(s) found before stopping - results are incomplete.");
    } else {
        FParts.Progress.ShowRemaining("");
        FParts.Notifier.ScanSucceeded();
        if (result) {
            ReportCounts(*result);
            if (!result->Groups().empty())
                log.ShowDialog("Finished! Found " + std::to_string(result->Groups().size()) + " duplicate groups.");
        }
    }
}

void TScanRunner::ReportCounts(const TDupFinder& result)
{
    FParts.Log.AddLogLine(CountsLine(result));
    if (FUnreadableFolders > 0)
        FParts.Log.AddLogLine(
            std::to_string(FUnreadableFolders) + " folder(s) could not be read; their files are not in the results.");
}

void TScanRunner::ReportLongPaths()
{
    const TDupFinder* result = FParts.Results.Result();
    if (!result || result->Diagnostics().empty())
        return;
    const std::vector<std::string>& lines = result->Diagnostics();
    const std::string file = GetInstanceFilePath("_longpaths.log");
    FParts.Log.AddLogLine(std::to_string(lines.size()) +
        " file(s) have a long path or non-ASCII characters that could trip up older tools - see " +
        ExtractFileName(file) + " for the full list.");
    // It lists the user's files: 0600 when new, like the other logs.
    ReplaceFileContents(file, LongPathListText(lines), 0600);
}

void TScanRunner::InterceptStatus(std::function<void(const std::string&)> handler)
{
    if (FThread)
        FThread->OnStatus = std::move(handler);
}

void TScanRunner::StopAtClose()
{
    if (!FThread)
        return;
    FClosing = true;
    // The window is going: no hand-over may reach it any more, and the end-of-scan handling
    // must not run.
    TScanThread& t = *FThread;
    t.OnTerminate = nullptr;
    t.OnStatus = t.OnCurrentFile = t.OnEta = t.OnFilesLeft = t.OnNotice = nullptr;
    t.OnOverallProgress = t.OnFileProgress = nullptr;
    t.OnGroupsFound = nullptr;
    t.OnIoError = nullptr;
    t.OnFatalError = nullptr;
    t.OnFolderError = nullptr;
    t.Cancel();
    WaitForThread(FThread.get());
    FThread.reset();
}

void TScanRunner::WaitForThread(QThread* thread)
{
    if (!thread)
        return;
    // The thread hands its events to this thread and waits for them, so events must keep
    // flowing while we wait, or neither side would ever move.
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // finished() is emitted a moment before isFinished() turns true; the poll covers a thread
    // that emitted before we connected.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (thread->isFinished())
            loop.quit();
    });
    poll.start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
}
