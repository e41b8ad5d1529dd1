#include "MainWindow.h"

#include "DataFolder.h"
#include "DupFinder.h"
#include "LogFiles.h"
#include "SessionFile.h"

#include <cstdio>

namespace {
std::string SessionFilePath()
{
    return GetInstanceFilePath(".dupsession");
}

void PerfSink(const std::string& line)
{
    PerfLog(line);
}
} // namespace

void TForm1::LoadSessionFromFile()
{
    TSessionLoadResult loaded;
    // An unreadable session file must not keep the window from opening: the error is shown and
    // the start goes on without a restored result.
    try {
        loaded = LoadSessionFile(
            SessionFilePath(), [this](const std::string& p) { return IsPathLocked(p); }, PerfSink);
    } catch (const std::exception& e) {
        ShowException(e.what());
        // Kept as it is at close unless a scan produces a new result.
        FUnreadAtStart.Session = true;
        return;
    }
    if (!loaded.Finder)
        return;
    FThreadFinderResult = std::move(loaded.Finder);
    const size_t groups = FThreadFinderResult->Groups().size();
    if (groups == 0)
        return;
    int number = 0;
    for (const auto& g : FThreadFinderResult->Groups())
        AddGroupRows(*g, ++number);
    UpdateSelectedCount();
    char buf[96];
    std::snprintf(buf, sizeof buf, "LoadSessionFromFile: ListView populated (%zu rows), done",
                  ListDupsModel->Rows().size());
    PerfLog(buf);
    AddLogLine(SessionLoadedText(groups, loaded.HashesValid));
}

void TForm1::SaveSessionToFile()
{
    if (FUnreadAtStart.Session) {
        AddLogLine("The session file could not be read at start and is left as it is: " + OneLineText(SessionFilePath()));
        return;
    }
    // A session that cannot be written must not end the shut-down: the scan still has to be
    // stopped and the history saved.
    try {
        const TSessionSaveResult saved = SaveSessionFile(SessionFilePath(), FThreadFinderResult.get(), PerfSink);
        if (saved.FilesLeftOut > 0)
            AddLogLine(std::to_string(saved.FilesLeftOut)
                + " file(s) with a TAB or line break in the name were left out of the saved session"
                + (saved.GroupsLeftOut > 0
                        ? " (" + std::to_string(saved.GroupsLeftOut) + " group(s) kept fewer than two files)."
                        : "."));
    } catch (const std::exception& e) {
        // As for the settings: a line in the panel (and so the daily log) and the error log.
        const std::string reason = std::string("Could not save the session: ") + e.what();
        AddLogLine(OneLineText(reason));
        AppendErrorLog(FormatIoErrorLine(OneLineText(SessionFilePath()), OneLineText(reason)));
    }
}
