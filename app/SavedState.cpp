#include "SavedState.h"

#include "DataFolder.h"
#include "DupFinder.h"
#include "LogFiles.h"
#include "LogPanel.h"
#include "Notifier.h"
#include "ResultsTable.h"
#include "ScanOptionsBox.h"
#include "SessionFile.h"
#include "SourceFolders.h"

#include <cstdio>
#include <cstring>

namespace {
std::string SessionFilePath() { return GetInstanceFilePath(".dupsession"); }

void PerfSink(const std::string& line) { PerfLog(line); }
} // namespace

void TSavedState::ReadSettings()
{
    TLogPanel& log = FParts.Log;
    const TIniFile ini(GetSharedFilePath(".ini"));
    if (const int err = ini.LoadError()) {
        // Defaults for this run, and the file stays as it is: its folders, locks, history and
        // sections of other versions must not be lost to a rewrite from defaults.
        FUnread.Settings = true;
        FParts.Folders.ForgetHistory();
        const std::string reason = std::string("Could not read the settings: ") + std::strerror(err);
        log.AddLogLine(reason + " (" + OneLineText(ini.FileName()) +
            "). Starting with default settings; the file is "
            "left as it is.");
        AppendErrorLog(FormatIoErrorLine(OneLineText(ini.FileName()), reason));
        log.ShowException("Could not read the settings file:\r\n" + ini.FileName() + "\r\n\r\n" + std::strerror(err) +
            "\r\n\r\nThe program starts with default settings and leaves that file as it is.");
    }
    FParts.Folders.ReadSettings(ini);
    const TOptionSettings o = ReadOptions(ini);
    FParts.Notifier.ApplyOptions(o);
    FParts.Options.ApplyOptions(o);
    FLayout = ReadWindowLayout(ini);
    FParts.Folders.RebuildLocks();
    PerfLog("FormCreate: directories/options loaded from ini");
}

void TSavedState::SaveSettings(const TWindowLayout& layout)
{
    if (FUnread.Settings) {
        FParts.Log.AddLogLine("The settings file could not be read at start and is left as it is: " +
            OneLineText(GetSharedFilePath(".ini")));
        return;
    }
    TIniFile ini(GetSharedFilePath(".ini"));
    const size_t left = FParts.Folders.WriteList(ini);
    if (left)
        FParts.Log.AddLogLine(std::to_string(left) +
            " source director(ies) with a line break in the name could not be saved to the settings.");
    TOptionSettings o;
    FParts.Notifier.StoreOptions(o);
    FParts.Options.StoreOptions(o);
    WriteOptions(ini, o);
    WriteWindowLayout(ini, layout);
    if (const int err = ini.UpdateFile())
        FParts.Log.ReportSaveFailure("settings", ini.FileName(), err);
    PerfLog("FormDestroy: directories/options saved to ini");
}

void TSavedState::LoadSession()
{
    TSessionLoadResult loaded;
    const TLockedDirs& locks = FParts.Folders.Locks();
    // An unreadable session file must not keep the window from opening: the error is shown and
    // the start goes on without a restored result.
    try {
        loaded = LoadSessionFile(
            SessionFilePath(), [&locks](const std::string& p) { return locks.IsPathLocked(p); }, PerfSink);
    } catch (const std::exception& e) {
        FParts.Log.ShowException(e.what());
        // Kept as it is at close unless a scan produces a new result.
        FUnread.Session = true;
        return;
    }
    if (!loaded.Finder)
        return;
    TResultsTable& results = FParts.Results;
    results.SetResult(std::move(loaded.Finder));
    const size_t groups = results.Result()->Groups().size();
    if (groups == 0)
        return;
    int number = 0;
    for (const auto& g : results.Result()->Groups())
        results.AddGroup(*g, ++number);
    results.ReportMarks();
    char buf[96];
    std::snprintf(
        buf, sizeof buf, "LoadSessionFromFile: ListView populated (%zu rows), done", results.Model().Rows().size());
    PerfLog(buf);
    FParts.Log.AddLogLine(SessionLoadedText(groups, loaded.HashesValid));
}

void TSavedState::SaveSession()
{
    if (FUnread.Session) {
        FParts.Log.AddLogLine(
            "The session file could not be read at start and is left as it is: " + OneLineText(SessionFilePath()));
        return;
    }
    // A session that cannot be written must not end the shut-down: the scan still has to be
    // stopped and the history saved.
    try {
        const TSessionSaveResult saved = SaveSessionFile(SessionFilePath(), FParts.Results.Result(), PerfSink);
        if (saved.FilesLeftOut > 0)
            FParts.Log.AddLogLine(std::to_string(saved.FilesLeftOut) +
                " file(s) with a TAB or line break in the name were left out of the saved session" +
                (saved.GroupsLeftOut > 0
                        ? " (" + std::to_string(saved.GroupsLeftOut) + " group(s) kept fewer than two files)."
                        : "."));
    } catch (const std::exception& e) {
        // As for the settings: a line in the panel (and so the daily log) and the error log.
        const std::string reason = std::string("Could not save the session: ") + e.what();
        FParts.Log.AddLogLine(OneLineText(reason));
        AppendErrorLog(FormatIoErrorLine(OneLineText(SessionFilePath()), OneLineText(reason)));
    }
}
