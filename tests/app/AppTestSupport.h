#pragma once
#include "Clock.h"
#include "Dialogs.h"
#include "ActionsBar.h"
#include "LogPanel.h"
#include "MainWindow.h"
#include "Notifier.h"
#include "ResultsTable.h"
#include "ScanRunner.h"
#include "SourceFolders.h"
#include "Sound.h"
#include "TestUtil.h"
#include "WindowFind.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Answers the window's dialogs from a script and records what was shown.
class TScriptedDialogs : public TDialogProvider {
public:
    struct Shown {
        std::string Kind; // "message", "warning", "confirmation", "error", "folder"
        std::string Text;
        bool OwnerMinimized = false;
        std::string Start; // where a folder chooser opened
    };
    std::vector<Shown> Log;
    std::deque<TAnswer> Answers; // an empty script answers No
    std::deque<std::optional<std::string>> Folders;
    std::function<void()> OnPickFolder;
    // Also writes what is shown to stderr (death tests read it there).
    bool EchoToStderr = false;

    void ShowMessage(QWidget* owner, const QString& title, const QString& text) override;
    TAnswer AskYesNo(QWidget* owner, const QString& title, const QString& text, TConfirmKind kind) override;
    void ShowError(QWidget* owner, const QString& title, const QString& text) override;
    std::optional<std::string> PickFolder(QWidget* owner, const QString& title, const std::string& start) override;
    std::vector<std::string> Texts(const std::string& kind) const;
    // Where each folder chooser opened, in order.
    std::vector<std::string> FolderStarts() const;

private:
    void Record(const std::string& kind, QWidget* owner, const QString& text, const std::string& start = {});
};

class TCountingSound : public TSoundPlayer {
public:
    int Hand = 0;
    int Asterisk = 0;
    void Play(TSystemSound s) override { ++(s == TSystemSound::Hand ? Hand : Asterisk); }
};

// The Status text of a row, and the state a Status text names.
inline std::string StatusOf(const TResultRow& row) { return StateText(row.State); }
TRowState StateNamed(const std::string& text);

// Processes the window's events while `busy` holds; false when `timeoutMs` passed first.
bool ServeWhile(const std::function<bool()>& busy, int timeoutMs);

// Splits a file into lines at CR LF (or LF).
std::vector<std::string> FileLines(const std::string& path);

// A window in a temporary program folder, with the manual clock, scripted dialogs and a
// counting sound player. The program folder is the data folder (it is writable).
class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    std::unique_ptr<TForm1> Open();
    // The test's dialog provider, sound player, self-check and loopback Telegram address.
    TFormServices Services();
    std::string AppDir() const { return Tmp.Path() + "/app/"; }
    std::string DataFile(const std::string& ending) const { return AppDir() + "twinsift" + ending; }
    std::string IniPath() const { return DataFile(".ini"); }
    void WriteIni(const std::string& text) { WriteFile(IniPath(), text); }
    // The messages of the timing log, without their time columns.
    std::vector<std::string> PerfMessages() const;
    std::string DailyLogPath() const { return DataFile("_2026-03-14.log"); }
    static std::vector<std::string> PanelLines(const TForm1& form);
    // Serves the running scan until the window is idle again (finish handling done).
    static void WaitUntilIdle(TForm1& form, int timeoutMs = 120000);
    // Serves a running file action or comparison until its end has been handled.
    static void WaitForActions(TForm1& form, int timeoutMs = 120000);
    // Runs a scan of an empty folder that starts at the given tick of the test clock.
    void StartEmptyScanAt(TForm1& form, uint32_t tick);

    TempDir Tmp;
    ManualClock Clock;
    ScopedClock UseClock {Clock};
    TScriptedDialogs Dialogs;
    TCountingSound Sound;
    std::function<void()> SelfCheck;
    // Telegram sends of the window under test go here, never to the real service.
    std::string TelegramUrl = "http://127.0.0.1:9";
};
