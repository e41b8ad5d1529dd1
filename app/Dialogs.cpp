/*
 * Implements the dialog provider with modal Qt boxes and the desktop's folder chooser. Each method
 * blocks until the user answers. The folder path crosses between std::string bytes and QString
 * through QFile's file-name encoding.
 */
#include "Dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

void TQtDialogProvider::ShowMessage(QWidget* owner, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
    box.exec();
}

TAnswer TQtDialogProvider::AskYesNo(QWidget* owner, const QString& title, const QString& text, TConfirmKind kind)
{
    QMessageBox box(kind == TConfirmKind::Warning ? QMessageBox::Warning : QMessageBox::Question, title, text,
        QMessageBox::Yes | QMessageBox::No, owner);
    // Escape and the close box count as No; a destructive action needs an explicit Yes.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    // exec() returns the standard button that was pressed; with Escape mapped to No, any other
    // value gives Closed.
    const int r = box.exec();
    if (r == QMessageBox::Yes)
        return TAnswer::Yes;
    return r == QMessageBox::No ? TAnswer::No : TAnswer::Closed;
}

void TQtDialogProvider::ShowError(QWidget* owner, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, owner);
    box.exec();
}

std::optional<std::string> TQtDialogProvider::PickFolder(QWidget* owner, const QString& title, const std::string& start)
{
    const QString dir = QFileDialog::getExistingDirectory(
        owner, title, QFile::decodeName(QByteArray(start.data(), static_cast<qsizetype>(start.size()))));
    // An empty string from the chooser means it was cancelled, and it is reported as no choice
    // rather than as an empty path.
    if (dir.isEmpty())
        return std::nullopt;
    const QByteArray bytes = QFile::encodeName(dir);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
