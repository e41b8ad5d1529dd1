#include "MainWindow.h"

#include "DataFolder.h"
#include "DesktopSignals.h"
#include "DupFinder.h"
#include "FileWrite.h"
#include "LogFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>

namespace {
std::string CountsLine(const TDupFinder& result)
{
    size_t files = 0;
    for (const auto& g : result.Groups())
        files += g->Files.size();
    char buf[160];
    std::snprintf(buf, sizeof buf, "Found %zu duplicate group(s), %zu duplicate file(s) total.", result.Groups().size(),
                  files);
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

void TForm1::ScanTerminated()
{
    if (!FScanThread)
        return;
    TScanThread& t = *FScanThread;
    if (!t.FFatalError) {
        const bool cancelled = t.Finder() && t.Finder()->Cancelled();
        AddLogLine(cancelled ? "Scan Cancelled." : "Scan Complete.");
        AddPanelLine(TimeText(NowLocal()) + "  Elapsed time: " + FormatElapsed());
    } else if (!FScanFatal) {
        // The thread failed without its fatal line reaching us (the hand-over itself failed):
        // report it here, or the end would be taken for a success.
        ReportFatalError(t.FErrorMessage.empty() ? "Unknown fatal error during scan." : t.FErrorMessage);
    }
    FThreadFinderResult = t.DetachFinder();
    // A new result replaces a session file that could not be read at start.
    if (FThreadFinderResult)
        FUnreadAtStart.Session = false;
    // The thread object must outlive its own termination event: it is freed from the event
    // queue, after this handler has returned.
    QTimer::singleShot(0, this, [this] { RunHandler([this] { ScanFinished(); }); });
}

void TForm1::ScanFinished()
{
    // At close the shut-down owns the thread; nothing of the end of a scan runs then.
    if (FDestroyed)
        return;
    FScanThread.reset();
    ProgOverall->setValue(100);
    SetCurrentProgressMarquee(false);
    ProgCurrent->setValue(100);
    LblETA->clear();
    LblCurrentFileName->setText("...");
    TimerElapsed->stop();
    SetScanControlsEnabled(true);
    if (FTaskbarList)
        FTaskbarList->Clear();
    FlashTaskbarButton();
    ReportLongPaths();

    if (FScanFatal) {
        ShowDialog("The scan stopped because of an error and did not finish. See the log panel (and the .log file "
                   "next to the EXE) for full details. Any duplicate groups found before the error are still shown, "
                   "but the results are incomplete.");
    } else if (FThreadFinderResult && FThreadFinderResult->Cancelled()) {
        AddLogLine(CountsLine(*FThreadFinderResult));
        ShowDialog("Cancelled. " + std::to_string(FThreadFinderResult->Groups().size()) +
                   " duplicate group(s) found before stopping - results are incomplete.");
    } else {
        LblRemaining->clear();
        if (ChkPlaySoundFinish->isChecked())
            FServices.Sound->Play(TSystemSound::Asterisk);
        if (ChkTelegramFinish->isChecked())
            SendTelegram("Twinsift Notice: Scan Processing Finished successfully!");
        if (FThreadFinderResult) {
            AddLogLine(CountsLine(*FThreadFinderResult));
            if (!FThreadFinderResult->Groups().empty())
                ShowDialog("Finished! Found " + std::to_string(FThreadFinderResult->Groups().size()) +
                           " duplicate groups.");
        }
    }
}

void TForm1::ReportLongPaths()
{
    if (!FThreadFinderResult || FThreadFinderResult->Diagnostics().empty())
        return;
    const std::vector<std::string>& lines = FThreadFinderResult->Diagnostics();
    const std::string file = GetInstanceFilePath("_longpaths.log");
    AddLogLine(std::to_string(lines.size()) +
               " file(s) have a long path or non-ASCII characters that could trip up older tools - see " +
               ExtractFileNameW(file) + " for the full list.");
    // It lists the user's files: 0600 when new, like the other logs.
    ReplaceFileContents(file, LongPathListText(lines), 0600);
}

void TForm1::FlashTaskbarButton() { QApplication::alert(this, 0); }
