#pragma once
#include "Dialogs.h"
#include "Reporting.h"

#include <QWidget>

#include <functional>
#include <string>

class QPlainTextEdit;

// The log panel at the foot of the results, and the one way the window speaks to the user:
// panel lines (mirrored to the daily log once finished), message boxes, questions, the folder
// picker and the error box of a failed handler. Main thread only.
class TLogPanel : public QWidget {
public:
    TLogPanel(TDialogProvider& dialogs, QWidget* parent);

    // A line with the time prefix.
    void AddLogLine(const std::string& text);
    // A finished line as given (callers put the time prefix themselves, or none).
    void AddPanelLine(const std::string& line);
    // Finished lines in the panel.
    int LineCount() const;
    // Empties the panel and from now on mirrors every finished line to the daily log.
    void StartMirroring();

    void ShowDialog(const std::string& message);
    bool AskConfirm(const std::string& message, TConfirmKind kind);
    // An absolute folder picked by the user, or false. The chooser opens at `start` when given.
    bool PickFolder(const std::string& title, std::string& folder, const std::string& start = {});
    // Runs one event handler; an error escaping it is shown in the standard error box and ends
    // only that handler.
    void RunHandler(const std::function<void()>& handler);
    void ShowException(const std::string& message);
    // A save of the program's own files failed: a line here (and so in the daily log) and a
    // record in the error log; whatever was being shut down goes on.
    void ReportSaveFailure(const std::string& what, const std::string& path, int err);
    // The resume-from-sleep notice, at most one per 30 seconds.
    void SystemResumed();

private:
    void Mirror();
    void BringWindowToFront();

    TDialogProvider& FDialogs;
    QPlainTextEdit* FMemo;
    bool FMirror = false;
    int FLinesWritten = 0;
    TResumeGate FResumeGate;
};
