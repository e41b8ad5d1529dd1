/*
 * Keeps one self-overwriting status line on a terminal stream. Each setter stores its part
 * (overall percent, files left, ETA, current file) and redraws the whole line: the parts are
 * joined with " | " and cut to the terminal width. On a stream that is not interactive, the
 * setters only store. PrintLine, Suspend and Resume let other output pass: the line is erased, the
 * text written, then the line drawn again. After Finish nothing is ever drawn.
 */
#include "ProgressLine.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {
// Falls back to 80 columns when the stream is not a console or reports no width.
size_t TerminalWidth(std::FILE* f)
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info {};
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    if (GetConsoleScreenBufferInfo(h, &info) && info.srWindow.Right > info.srWindow.Left)
        return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
#else
    winsize ws {};
    if (ioctl(fileno(f), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
#endif
}
} // namespace

bool IsInteractiveTerminal(std::FILE* f)
{
#ifdef _WIN32
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    DWORD mode = 0;
    if (!_isatty(_fileno(f)) || !GetConsoleMode(h, &mode))
        return false;
    // Escape sequences need virtual-terminal processing. A console that cannot switch it on counts
    // as not interactive.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) || SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
    return isatty(fileno(f)) != 0;
#endif
}

// Control bytes such as a newline or ESC in a file name would break the line, so they become '?'.
// Bytes 0x80 and above stay, so UTF-8 names survive.
std::string Printable(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = '?';
    }
    return out;
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes. With "héllo" and 2 columns,
// 'h' and 'é' are counted, and the cut falls at the first 'l', at byte 3, giving "hé". A wide
// character counts as one column.
std::string CutToColumns(const std::string& text, size_t columns)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if ((u & 0xC0) == 0x80)
            continue; // continuation byte: part of the previous character
        if (chars == columns)
            return text.substr(0, i);
        ++chars;
    }
    return text;
}

ProgressLine::ProgressLine(std::FILE* out, bool interactive) : FOut(out), FInteractive(interactive) { }

void ProgressLine::SetOverall(int percent)
{
    FOverall = percent;
    Redraw();
}

void ProgressLine::SetFilesLeft(const std::string& text)
{
    FFilesLeft = text;
    Redraw();
}

void ProgressLine::SetEta(const std::string& text)
{
    FEta = text;
    Redraw();
}

void ProgressLine::SetCurrentFile(const std::string& name)
{
    FCurrentFile = name;
    Redraw();
}

std::string ProgressLine::Compose(size_t width) const
{
    std::string line;
    auto add = [&](const std::string& part) {
        if (part.empty())
            return;
        if (!line.empty())
            line += " | ";
        line += part;
    };
    // A negative percent is left out of the line.
    add(FOverall >= 0 ? std::to_string(FOverall) + "%" : "");
    add(FFilesLeft);
    add(FEta);
    add(Printable(FCurrentFile));
    // One column stays free so that the cursor never wraps to a new line.
    return CutToColumns(line, width > 1 ? width - 1 : 0);
}

void ProgressLine::Redraw()
{
    if (!FInteractive)
        return;
    // The width is read on every redraw, so a resized terminal is followed.
    const std::string line = Compose(TerminalWidth(FOut));
    // \r returns to column 0 and ESC[K erases the rest of the line, so a shorter line leaves no
    // tail of the previous one.
    std::fprintf(FOut, "\r\033[K%s", line.c_str());
    std::fflush(FOut);
    FShown = true;
}

void ProgressLine::Clear()
{
    if (FInteractive && FShown) {
        std::fputs("\r\033[K", FOut);
        FShown = false;
    }
}

void ProgressLine::PrintLine(const std::string& line)
{
    Clear();
    std::fprintf(FOut, "%s\n", line.c_str());
    Resume();
}

void ProgressLine::Suspend()
{
    Clear();
    std::fflush(FOut);
}

void ProgressLine::Resume()
{
    std::fflush(FOut);
    // Redraws only when there is a percent or a file to show.
    if (FInteractive && (FOverall >= 0 || !FCurrentFile.empty()))
        Redraw();
}

void ProgressLine::Finish()
{
    Clear();
    std::fflush(FOut);
    // With FInteractive off, later setters and Resume no longer draw.
    FInteractive = false;
}
