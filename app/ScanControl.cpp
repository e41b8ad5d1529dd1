/*
 * Starts, feeds and stops the scan thread for the main window. BtnScanClick either cancels a
 * running scan or checks the folders and calls StartScan, which clears the old rows, resets the
 * progress widgets, logs the settings and creates the thread with handlers that pass each
 * hand-over to a Scan* method. Those methods update labels, progress bars and rows as reports
 * arrive, and OnTerminate leads to ScanTerminated. StopScanThreadAtClose clears every handler
 * before it cancels and waits, so nothing reaches a window that is closing.
 */
#include "MainWindow.h"

#include "DesktopSignals.h"
#include "DupFinder.h"
#include "IoErrors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

#include "LongPath.h"

#include <sys/stat.h>

namespace {
bool IsDirectory(const std::string& path)
{
    struct stat st{};
    // A path that cannot be stat'ed counts as missing, just like one that is not a directory.
    return StatLongPath(path, st, true) == 0 && S_ISDIR(st.st_mode);
}

// Takes the bytes as UTF-8 with an explicit length, so an embedded NUL does not cut the text
// short.
QString ToDisplay(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

// Milliseconds since StartScan set FScanStartTick.
std::string TForm1::FormatElapsed() const { return FormatElapsedMs(GetTickCount() - FScanStartTick); }

void TForm1::TimerElapsedTimer() { LblElapsed->setText(QString::fromStdString("Elapsed: " + FormatElapsed())); }

void TForm1::BtnScanClick()
{
    // The same button starts and cancels: a thread object present means a scan is running or its
    // end is still being handled.
    if (FScanThread) {
        // Between the thread's end and the finish handling the finder is already detached, and
        // this does nothing.
        FScanThread->Cancel();
        return;
    }
    const std::vector<TDirSetting> dirs = DirEntries();
    if (dirs.empty()) {
        ShowDialog("Please add at least one directory.");
        return;
    }
    std::string missing;
    int missingCount = 0;
    for (const TDirSetting& d : dirs)
        if (!IsDirectory(d.Path)) {
            missing += "  " + d.Path + "\r\n";
            ++missingCount;
        }
    const int total = static_cast<int>(dirs.size());
    // With three folders of which one is gone, the user is asked whether to go on; with all three
    // gone the scan is refused outright.
    if (missingCount == total) {
        ShowDialog("None of the " + std::to_string(total) + " configured director(ies) exist - scan aborted:\r\n\r\n" +
                   missing);
        return;
    }
    if (missingCount > 0 &&
        !AskConfirm(std::to_string(missingCount) + " of " + std::to_string(total) +
                        " configured directories no longer exist:\r\n\r\n" + missing +
                        "\r\nProceed with the remaining directories?",
                    TConfirmKind::Warning))
        return;
    StartScan();
}

void TForm1::StartScan()
{
    // The rows go first: they point into the old result.
    ClearResults();
    // Freed only after ClearResults, once no row points into the old finder.
    FThreadFinderResult.reset();
    ProgOverall->setValue(0);
    ProgCurrent->setValue(0);
    SetCurrentProgressMarquee(false);
    LblETA->setText("ETA: --");
    LblCurrentFileName->setText("...");
    FScanFatal = false;
    FErrorTelegramSent = false;
    LblElapsed->setText("Elapsed: 0s");
    LblRemaining->clear();
    FScanStartTick = GetTickCount();
    TimerElapsed->start();

    RebuildLockedDirs();
    UpdateDirHistory();

    const std::vector<TDirSetting> dirs = DirEntries();
    // The separator goes between scans only, so the first scan of a run starts without one.
    if (PanelLineCount() > 0)
        AddPanelLine(std::string(60, '='));
    AddLogLine("Starting scan...");
    AddPanelLine(TimeText(NowLocal()) + "  Source directories:");
    for (const TDirSetting& d : dirs)
        AddPanelLine("    " + OneLineText(d.Path) + (d.Locked ? " [LOCKED]" : ""));
    AddPanelLine(TimeText(NowLocal()) + "  Hash algorithm: " + CmbHashAlgo->currentText().toStdString());
    AddPanelLine(TimeText(NowLocal()) + (ChkTrustHash->isChecked()
                                             ? "  Comparison mode: hash only (Trust Hash Only is checked)"
                                             : "  Comparison mode: byte-by-byte verification"));

    std::vector<std::string> roots;
    roots.reserve(dirs.size());
    for (const TDirSetting& d : dirs)
        roots.push_back(d.Path);
    SetScanControlsEnabled(false);
    // An empty combo box reports -1, which falls back to the first algorithm.
    const int algorithm = CmbHashAlgo->currentIndex() < 0 ? 0 : CmbHashAlgo->currentIndex();
    FScanThread = std::make_unique<TScanThread>(roots, ChkTrustHash->isChecked(), algorithm);
    // Hand-overs run only when this thread processes events again, so none is missed here.
    TScanThread& t = *FScanThread;
    t.OnStatus = [this](const std::string& s) { ScanStatus(s); };
    t.OnIoError = [this](const TIoError& e) { ScanIoError(e.Code, e.Path); };
    t.OnFatalError = [this](const std::string& message) { ReportFatalError(message); };
    t.OnCurrentFile = [this](const std::string& s) { ScanFileName(s); };
    t.OnOverallProgress = [this](int p) { ScanOverallProgress(p); };
    t.OnFileProgress = [this](int p) { ScanFileProgress(p); };
    t.OnGroupsFound = [this](const std::vector<TDuplicateGroup*>& g, const std::vector<int>& n) {
        ScanGroupsFound(g, n);
    };
    t.OnEta = [this](const std::string& s) { ScanEta(s); };
    t.OnFilesLeft = [this](const std::string& s) { ScanRemaining(s); };
    t.OnNotice = [this](const std::string& s) { ScanNotice(s); };
    t.OnTerminate = [this] { RunHandler([this] { ScanTerminated(); }); };
}

// The engine reports errors as typed events; a line that still arrives in the status wire form
// (the form the log and older callers know) is understood the same way.
void TForm1::ScanStatus(const std::string& text)
{
    static constexpr std::string_view kFatal = "FATAL_ERROR:";
    // The prefix is stripped and the rest becomes the fatal message.
    if (text.starts_with(kFatal)) {
        ReportFatalError(text.substr(kFatal.size()));
        return;
    }
    uint32_t code = 0;
    std::string path;
    // A line that is not an I/O error status goes to the log unchanged.
    if (!ParseIoErrorStatus(text, code, path)) {
        AddLogLine(text);
        return;
    }
    // A parsed status without a '|' is dropped here: it neither reaches the log nor marks rows.
    if (text.find('|') != std::string::npos)
        ScanIoError(code, path);
}

void TForm1::ScanIoError(uint32_t code, const std::string& path)
{
    ReportIoError(path, code);
    // Every row showing that file gets the Unreadable verdict; the lambda gives true only where
    // the path matches and SetVerdict reports true.
    ListDupsModel->UpdateAll([&](TResultRow& row) {
        return row.FileRec && row.FileRec->Path == path && SetVerdict(row, TRowState::Unreadable);
    });
}

void TForm1::ScanFileName(const std::string& text) { LblCurrentFileName->setText(ToDisplay(text)); }

void TForm1::ScanOverallProgress(int percent)
{
    ProgOverall->setValue(percent);
    if (FTaskbarList)
        FTaskbarList->SetProgress(percent);
}

void TForm1::ScanFileProgress(int percent) { ProgCurrent->setValue(percent); }

void TForm1::ScanGroupsFound(const std::vector<TDuplicateGroup*>& groups, const std::vector<int>& numbers)
{
    // Pairs groups with numbers by index and stops at the shorter list, so a group without a
    // number is not shown.
    for (size_t i = 0; i < groups.size() && i < numbers.size(); ++i)
        AddGroupRows(*groups[i], numbers[i]);
}

void TForm1::ScanEta(const std::string& text) { LblETA->setText(ToDisplay(text)); }

void TForm1::ScanRemaining(const std::string& text) { LblRemaining->setText(ToDisplay(text)); }

void TForm1::ScanNotice(const std::string& text)
{
    const std::string time = TimeText(NowLocal());
    // Only the first TAB splits: both halves become panel lines with the same time stamp.
    const size_t tab = text.find('\t');
    if (tab == std::string::npos) {
        AddPanelLine(time + "  " + text);
    } else {
        AddPanelLine(time + "  " + text.substr(0, tab));
        AddPanelLine(time + "  " + text.substr(tab + 1));
    }
    // The per-file bar stays busy until StartScan or ScanFinished sets it back.
    SetCurrentProgressMarquee(true);
}

void TForm1::SetCurrentProgressMarquee(bool on)
{
    // A range of 0..0 is Qt's busy animation.
    if (on) {
        ProgCurrent->setRange(0, 0);
    } else {
        // Leaving busy mode restores the 0..100 range and starts again from zero.
        ProgCurrent->setRange(0, 100);
        ProgCurrent->setValue(0);
    }
}

void TForm1::StopScanThreadAtClose()
{
    // The window is going: no hand-over may reach it any more, and the end-of-scan handling
    // must not run.
    TScanThread& t = *FScanThread;
    t.OnTerminate = nullptr;
    t.OnStatus = t.OnCurrentFile = t.OnEta = t.OnFilesLeft = t.OnNotice = nullptr;
    t.OnOverallProgress = t.OnFileProgress = nullptr;
    t.OnGroupsFound = nullptr;
    t.OnIoError = nullptr;
    t.OnFatalError = nullptr;
    t.OnFolderError = nullptr;
    t.Cancel();
    // The thread object is freed only after the thread has ended, since it is still in use until
    // then.
    WaitForScanThread(FScanThread.get());
    FScanThread.reset();
}
