#pragma once
#include <QString>

#include <optional>
#include <string>

class QWidget;

enum class TConfirmKind { Warning, Confirmation };
enum class TAnswer { Yes, No, Closed };

// Every message box, question, error box and folder picker of the window goes through one of
// these, so tests answer them without a person. Calls are made on the main thread.
class TDialogProvider {
public:
    virtual ~TDialogProvider() = default;
    // A modal box with the text and one OK button.
    virtual void ShowMessage(QWidget* owner, const QString& title, const QString& text) = 0;
    // A modal Yes/No question; Closed when the box was closed without an answer.
    virtual TAnswer AskYesNo(QWidget* owner, const QString& title, const QString& text, TConfirmKind kind) = 0;
    // The standard box for an error that escaped a handler.
    virtual void ShowError(QWidget* owner, const QString& title, const QString& text) = 0;
    // The desktop's folder chooser, opened at `start` (path bytes; empty: the chooser's own
    // choice); the chosen folder's path bytes, or nothing.
    virtual std::optional<std::string> PickFolder(QWidget* owner, const QString& title, const std::string& start) = 0;
};

// The real dialogs: Qt message boxes and the desktop's folder chooser.
class TQtDialogProvider final : public TDialogProvider {
public:
    void ShowMessage(QWidget* owner, const QString& title, const QString& text) override;
    TAnswer AskYesNo(QWidget* owner, const QString& title, const QString& text, TConfirmKind kind) override;
    void ShowError(QWidget* owner, const QString& title, const QString& text) override;
    std::optional<std::string> PickFolder(QWidget* owner, const QString& title, const std::string& start) override;
};
