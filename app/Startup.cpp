#include "MainWindow.h"

#include "FlagScope.h"

#include "ByteVerifier.h"

#include "DataFolder.h"
#include "DesktopSignals.h"
#include "DupFinder.h"
#include "FileWrite.h"
#include "LogFiles.h"
#include "TelegramConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <cstring>

namespace {
constexpr const char* kBuildMarker =
    "v45 (2026-08-22) - Telegram options require valid credentials before they can remain enabled";

} // namespace

void TForm1::FormCreate()
{
    ResetPerfClock();
    PerfLog("FormCreate: start");

    resize(1024, 768);
    SplitterLog->setSizes({768 - 145 - 106 - 40 - 150 - 5 - 8, 150});

    try {
        FServices.SelfCheck();
    } catch (const std::exception& e) {
        ShowDialog(std::string("FATAL: ") + e.what());
        // Nothing is saved: the hash code cannot be trusted, so neither can anything after it.
        std::_Exit(EXIT_FAILURE);
    }

    MemoLog->clear();
    FLogLinesWritten = 0;
    FMirrorPanel = true;

    AddPanelLine(TimeText(NowLocal()) + "  Build marker: " + kBuildMarker);
    const std::string dataFolder = GetDataFolder();
    if (dataFolder != GetExeFolder())
        AddPanelLine(TimeText(NowLocal()) + "  App folder is read-only - using " + dataFolder +
                     " for settings/session/logs instead.");
    const std::string suffix = GetInstanceSuffix();
    if (!suffix.empty())
        AddPanelLine(TimeText(NowLocal()) +
                     "  Another instance of this program is already running - this instance's "
                     "session and log files are isolated with the suffix \"" +
                     suffix + "\".");

    // Saves killed half-way leave their temporaries beside the files; no save runs yet.
    for (const std::string& file : { GetSharedFilePath(".ini"), GetInstanceFilePath(".dupsession"),
             TelegramConfigPath(), GetInstanceFilePath("_longpaths.log") })
        RemoveStaleTemporaries(file);

    FLockedDirs.Clear();
    FUnreadAtStart = {};
    ProgOverall->setMaximum(100);
    FThreadFinderResult.reset();
    FScanFatal = false;
    FAlerter = std::make_unique<TTelegramAlerter>(FServices.Telegram);
    FDirHistory.clear();
    FHaveDirHistory = true;
    FColWidths.assign(static_cast<size_t>(ListDupsModel->columnCount()), 0);
    TimerColWatch->start();

    if (FServices.DesktopBus) {
        FTaskbarList = TTaskbarProgress::Create();
        FResumeWatcher = new TResumeWatcher(true, this);
        connect(FResumeWatcher, &TResumeWatcher::Resumed, this, [this] { RunHandler([this] { SystemResumed(); }); });
    }

    ReadSettingsAtStart();

    UpdateSelectedCount();
    ListDupsResize();
    PerfLog("FormCreate: end (about to show main window)");
}

void TForm1::ReadSettingsAtStart()
{
    const TIniFile ini(GetSharedFilePath(".ini"));
    if (const int err = ini.LoadError()) {
        // Defaults for this run, and the file stays as it is: its folders, locks, history and
        // sections of other versions must not be lost to a rewrite from defaults.
        FUnreadAtStart.Settings = true;
        FHaveDirHistory = false;
        const std::string reason = std::string("Could not read the settings: ") + std::strerror(err);
        AddLogLine(reason + " (" + OneLineText(ini.FileName()) + "). Starting with default settings; the file is "
                   "left as it is.");
        AppendErrorLog(FormatIoErrorLine(OneLineText(ini.FileName()), reason));
        ShowException("Could not read the settings file:\r\n" + ini.FileName() + "\r\n\r\n" + std::strerror(err) +
                      "\r\n\r\nThe program starts with default settings and leaves that file as it is.");
    }

    {
        TFlagScope filling(FFillingDirList);
        for (const TDirSetting& d : ReadDirectoryList(ini))
            AppendDir(d.Path, d.Locked);
    }

    const bool telegramValid = LoadTelegramConfig(false, false);

    const TOptionSettings o = ReadOptions(ini);
    ChkPlaySoundFinish->setChecked(o.PlaySoundOnFinish);
    {
        TFlagScope updating(FUpdatingOptions);
        ChkTelegramFinish->setChecked(o.TelegramOnFinish && telegramValid);
        ChkPlaySoundError->setChecked(o.PlaySoundOnError);
        ChkTelegramError->setChecked(o.TelegramOnError && telegramValid);
    }
    ChkShowGroupNumbers->setChecked(o.ShowGroupNumbers);
    CmbHashAlgo->setCurrentIndex(o.HashAlgo >= 0 && o.HashAlgo < CmbHashAlgo->count() ? o.HashAlgo : 0);

    FDirHistory = ReadDirHistory(ini);

    RebuildLockedDirs();
    PerfLog("FormCreate: directories/options loaded from ini");
    LoadSessionFromFile();
}

TOptionSettings TForm1::CurrentOptions() const
{
    TOptionSettings o;
    o.PlaySoundOnFinish = ChkPlaySoundFinish->isChecked();
    o.TelegramOnFinish = ChkTelegramFinish->isChecked();
    o.PlaySoundOnError = ChkPlaySoundError->isChecked();
    o.TelegramOnError = ChkTelegramError->isChecked();
    o.ShowGroupNumbers = ChkShowGroupNumbers->isChecked();
    o.HashAlgo = CmbHashAlgo->currentIndex() < 0 ? 0 : CmbHashAlgo->currentIndex();
    return o;
}

void TForm1::ReportSaveFailure(const std::string& path, int err)
{
    // The shut-down goes on; the panel line reaches the daily log, the error log keeps a record.
    const std::string reason = std::string("Could not save the settings: ") + std::strerror(err);
    AddLogLine(reason + " (" + OneLineText(path) + ")");
    AppendErrorLog(FormatIoErrorLine(OneLineText(path), reason));
}

void TForm1::SaveSettingsAtClose()
{
    if (FUnreadAtStart.Settings) {
        AddLogLine("The settings file could not be read at start and is left as it is: " +
                   OneLineText(GetSharedFilePath(".ini")));
        return;
    }
    TIniFile ini(GetSharedFilePath(".ini"));
    const size_t left = WriteDirectoryList(ini, DirEntries());
    if (left)
        AddLogLine(std::to_string(left) +
                   " source director(ies) with a line break in the name could not be saved to the settings.");
    WriteOptions(ini, CurrentOptions());
    if (const int err = ini.UpdateFile())
        ReportSaveFailure(ini.FileName(), err);
    PerfLog("FormDestroy: directories/options saved to ini");
}

void TForm1::FormDestroy()
{
    ResetPerfClock();
    PerfLog("FormDestroy: start");

    // A byte verification ends first: its verdicts point into the result.
    delete FVerifier;
    FVerifier = nullptr;
    SaveSettingsAtClose();
    SaveSessionToFile();
    PerfLog("FormDestroy: session save complete");

    if (FScanThread) {
        StopScanThreadAtClose();
        PerfLog("FormDestroy: scan thread stopped/freed");
    }
    if (FThreadFinderResult) {
        FThreadFinderResult.reset();
        PerfLog("FormDestroy: in-memory session data (FThreadFinderResult) freed");
    }
    // Sends already started run on copies and are not waited for here; the program's exit
    // gives them a bounded moment (see main).
    FAlerter.reset();
    FTaskbarList.reset();
    ListDupsModel->Clear();
    PerfLog("FormDestroy: FRows freed");
    FLockedDirs.Clear();
    if (FHaveDirHistory) {
        SaveDirHistory();
        FDirHistory.clear();
        FHaveDirHistory = false;
    }
    PerfLog("FormDestroy: end of explicit code (ListView/component teardown happens after this, outside "
            "FormDestroy, and is NOT captured by this log - compare this timestamp against when the process "
            "actually disappears from Task Manager to see how much time that costs)");
}

void TForm1::WaitForScanThread(QThread* thread)
{
    if (!thread)
        return;
    // The thread hands its events to this thread and waits for them, so events must keep
    // flowing while we wait, or neither side would ever move.
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // finished() is emitted a moment before isFinished() turns true; the poll covers a thread
    // that emitted before we connected.
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (thread->isFinished())
            loop.quit();
    });
    poll.start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
}
