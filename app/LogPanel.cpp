/*
 * Runs the log panel, an editable plain text box where each line is added at the end. After
 * StartMirroring, every text change calls Mirror, which writes the lines finished since its last
 * write to the daily log. Messages and questions are logged before they are shown through the
 * dialog provider, and the window is brought forward first. RunHandler turns any exception from a
 * handler into the error box.
 */
#include "LogPanel.h"

#include "Clock.h"
#include "LogFiles.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cstring>
#include <exception>
#include <new>

namespace {
const QString kTitle = QStringLiteral("Twinsift");

// The explicit size lets embedded NUL bytes survive the conversion from UTF-8.
QString ToDisplay(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string FromDisplay(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}
} // namespace

TLogPanel::TLogPanel(TDialogProvider& dialogs, QWidget* parent) : QWidget(parent), FDialogs(dialogs)
{
    setObjectName("LogPanel");
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName("MemoLog");
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log stays editable. A line the user types is mirrored like any other once it ends with a
    // line break.
    FMemo->setReadOnly(false);
    // Tab leaves the panel: the log is no place to type tabs into.
    FMemo->setTabChangesFocus(true);
    FMemo->setToolTip("The log of this session; finished lines also go to the daily log file");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FMemo);
    setMinimumHeight(60);
    connect(FMemo, &QPlainTextEdit::textChanged, this, [this] { RunHandler([this] { Mirror(); }); });
}

void TLogPanel::AddLogLine(const std::string& text) { AddPanelLine(TimeText(NowLocal()) + "  " + text); }

void TLogPanel::AddPanelLine(const std::string& line)
{
    // Every line in the panel ends with a line break, so the line being typed at the bottom
    // is mirrored once it is finished, and a new line never joins text the user left there.
    QTextCursor cursor(FMemo->document());
    cursor.movePosition(QTextCursor::End);
    QString text = ToDisplay(line);
    // CRLF is replaced before lone CR, so "a\r\nb" gives one break, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // When the last block already has text, such as a half-typed line, the new line starts below
    // it.
    if (!cursor.block().text().isEmpty())
        text.prepend(QLatin1Char('\n'));
    text.append(QLatin1Char('\n'));
    cursor.insertText(text);
    FMemo->verticalScrollBar()->setValue(FMemo->verticalScrollBar()->maximum());
}

int TLogPanel::LineCount() const
{
    // The block after the last line break is the line still being typed; it is not a line yet.
    return FMemo->document()->blockCount() - 1;
}

void TLogPanel::StartMirroring()
{
    // The panel is cleared while FMirror is still false, so the earlier text never reaches the
    // daily log.
    FMemo->clear();
    FLinesWritten = 0;
    FMirror = true;
}

void TLogPanel::Mirror()
{
    if (!FMirror)
        return;
    const int n = LineCount();
    // When lines were deleted, the count drops to the new total and nothing is written. Example: 5
    // written, 2 deleted, so FLinesWritten becomes 3.
    if (n <= FLinesWritten) {
        FLinesWritten = n;
        return;
    }
    std::vector<std::string> lines;
    // Example: FLinesWritten 3 and n 5 write blocks 3 and 4.
    for (QTextBlock b = FMemo->document()->findBlockByNumber(FLinesWritten); b.isValid() && b.blockNumber() < n;
         b = b.next())
        lines.push_back(FromDisplay(b.text()));
    AppendDailyLog(lines);
    FLinesWritten = n;
}

void TLogPanel::BringWindowToFront()
{
    QWidget* w = window();
    // Before the window has been shown there is nothing to bring forward.
    if (!w->isVisible() && !w->isMinimized())
        return;
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (s) {
        const QRect area = s->geometry();
        const QRect frame = w->frameGeometry();
        // Centres the frame on the whole screen geometry. A 1000-wide frame on a 1920-wide screen
        // lands at left 460.
        w->move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
    }
    w->show();
    w->raise();
    w->activateWindow();
}

void TLogPanel::ShowDialog(const std::string& message)
{
    AddLogLine("[Dialog] " + message);
    BringWindowToFront();
    FDialogs.ShowMessage(window(), kTitle, ToDisplay(message));
}

bool TLogPanel::AskConfirm(const std::string& message, TConfirmKind kind)
{
    AddLogLine("[Confirm] " + message);
    BringWindowToFront();
    // Any answer other than Yes counts as No.
    const bool yes = FDialogs.AskYesNo(window(), kTitle, ToDisplay(message), kind) == TAnswer::Yes;
    AddLogLine(yes ? "[Confirm] User answered: Yes" : "[Confirm] User answered: No");
    return yes;
}

bool TLogPanel::PickFolder(const std::string& title, std::string& folder, const std::string& start)
{
    const std::optional<std::string> chosen = FDialogs.PickFolder(window(), ToDisplay(title), start);
    // Only an absolute path can stand in the list; anything else is no choice.
    if (!chosen || chosen->empty() || chosen->front() != '/')
        return false;
    folder = *chosen;
    return true;
}

void TLogPanel::RunHandler(const std::function<void()>& handler)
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

void TLogPanel::ShowException(const std::string& message)
{
    QString text = ToDisplay(message);
    // A period is added unless the text already ends with one; empty text stays empty.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    FDialogs.ShowError(window(), kTitle, text);
}

void TLogPanel::ReportSaveFailure(const std::string& what, const std::string& path, int err)
{
    const std::string reason = "Could not save the " + what + ": " + std::strerror(err);
    AddLogLine(reason + " (" + OneLineText(path) + ")");
    AppendErrorLog(FormatIoErrorLine(OneLineText(path), reason));
}

void TLogPanel::SystemResumed()
{
    // The notice is logged only when the gate lets this tick count through.
    if (FResumeGate.Pass(GetTickCount()))
        AddLogLine("System resumed from sleep/hibernation - if scanning seems unusually slow right now, that's "
                   "likely why (disks/network may still be waking up).");
}
