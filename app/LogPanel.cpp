#include "MainWindow.h"

#include "DupFinder.h"
#include "IoErrors.h"
#include "LogFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <exception>
#include <new>

namespace {
const QString kTitle = QStringLiteral("Twinsift");

QString ToDisplay(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string FromDisplay(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}
} // namespace

void TForm1::AddLogLine(const std::string& text) { AddPanelLine(TimeText(NowLocal()) + "  " + text); }

void TForm1::AddPanelLine(const std::string& line)
{
    // Every line in the panel ends with a line break, so the line being typed at the bottom
    // is mirrored once it is finished, and a new line never joins text the user left there.
    QTextCursor cursor(MemoLog->document());
    cursor.movePosition(QTextCursor::End);
    QString text = ToDisplay(line);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!cursor.block().text().isEmpty())
        text.prepend(QLatin1Char('\n'));
    text.append(QLatin1Char('\n'));
    cursor.insertText(text);
    MemoLog->verticalScrollBar()->setValue(MemoLog->verticalScrollBar()->maximum());
}

int TForm1::PanelLineCount() const
{
    // The block after the last line break is the line still being typed; it is not a line yet.
    return MemoLog->document()->blockCount() - 1;
}

void TForm1::MemoLogChange()
{
    if (!FMirrorPanel)
        return;
    const int n = PanelLineCount();
    if (n <= FLogLinesWritten) {
        FLogLinesWritten = n;
        return;
    }
    std::vector<std::string> lines;
    for (QTextBlock b = MemoLog->document()->findBlockByNumber(FLogLinesWritten); b.isValid() && b.blockNumber() < n;
         b = b.next())
        lines.push_back(FromDisplay(b.text()));
    AppendDailyLog(lines);
    FLogLinesWritten = n;
}

void TForm1::ReportIoError(const std::string& path, uint32_t code)
{
    const std::string reason = WinErrorText(code);
    const std::string name = OneLineText(ExtractFileNameW(path));
    AddPanelLine(TimeText(NowLocal()) + " - Error on: " + name + " (" + reason + ")");
    if (ChkPlaySoundError->isChecked())
        FServices.Sound->Play(TSystemSound::Hand);
    if (ChkTelegramError->isChecked() && !FErrorTelegramSent) {
        FErrorTelegramSent = true;
        SendTelegram("Twinsift Warning! Error encountered on: " + name + " -> " + reason);
    }
    AppendErrorLog(FormatIoErrorLine(OneLineText(path), reason));
}

void TForm1::ReportFatalError(const std::string& message)
{
    FScanFatal = true;
    AddPanelLine(TimeText(NowLocal()) + " - FATAL ERROR: " + message +
                 " (scan aborted - results shown, if any, are partial)");
    AddPanelLine(TimeText(NowLocal()) + "  Elapsed time: " + FormatElapsed());
    AppendErrorLog(FormatFatalErrorLine(OneLineText(message)));
    if (ChkPlaySoundError->isChecked())
        FServices.Sound->Play(TSystemSound::Hand);
    if (ChkTelegramError->isChecked())
        SendTelegram("Twinsift FATAL ERROR: " + message);
}

void TForm1::BringToFrontForDialog()
{
    // Before the window has been shown there is nothing to bring forward.
    if (!isVisible() && !isMinimized())
        return;
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        const QRect area = s->geometry();
        const QRect frame = frameGeometry();
        move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
    }
    show();
    raise();
    activateWindow();
}

void TForm1::ShowDialog(const std::string& message)
{
    AddLogLine("[Dialog] " + message);
    BringToFrontForDialog();
    FServices.Dialogs->ShowMessage(this, kTitle, ToDisplay(message));
}

bool TForm1::AskConfirm(const std::string& message, TConfirmKind kind)
{
    AddLogLine("[Confirm] " + message);
    BringToFrontForDialog();
    const bool yes = FServices.Dialogs->AskYesNo(this, kTitle, ToDisplay(message), kind) == TAnswer::Yes;
    AddLogLine(yes ? "[Confirm] User answered: Yes" : "[Confirm] User answered: No");
    return yes;
}

void TForm1::UpdateSelectedCount()
{
    LblStatus->setText(QString::asprintf("%d file(s) selected", ListDupsModel->MarkedCount()));
}

void TForm1::SystemResumed()
{
    if (FResumeGate.Pass(GetTickCount()))
        AddLogLine("System resumed from sleep/hibernation - if scanning seems unusually slow right now, that's "
                   "likely why (disks/network may still be waking up).");
}

void TForm1::RunHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::bad_alloc&) {
        ShowException("Out of memory.");
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown error.");
    }
}

void TForm1::ShowException(const std::string& message)
{
    QString text = ToDisplay(message);
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    FServices.Dialogs->ShowError(this, kTitle, text);
}
