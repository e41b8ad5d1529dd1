#pragma once
#include "Settings.h"

class TLogPanel;
class TNotifier;
class TResultsTable;
class TScanOptionsBox;
class TSourceFolders;

// What the window keeps between runs: the settings file (folders, locks, options, history) and
// the session file (the last result). A file that existed at start but could not be read is
// left as it is at close, so that what it holds is not lost. Main thread only.
class TSavedState {
public:
    struct TParts {
        TLogPanel& Log;
        TSourceFolders& Folders;
        TScanOptionsBox& Options;
        TNotifier& Notifier;
        TResultsTable& Results;
    };
    explicit TSavedState(TParts parts) : FParts(parts) { }

    void ReadSettings();
    // Where the window stood at the last close, as read at start.
    const TWindowLayout& Layout() const { return FLayout; }
    void SaveSettings(const TWindowLayout& layout);
    void LoadSession();
    void SaveSession();
    // A scan produced a result: it replaces a session file that could not be read at start.
    void NewResult() { FUnread.Session = false; }

private:
    TParts FParts;
    TUnreadAtStart FUnread;
    TWindowLayout FLayout;
};
