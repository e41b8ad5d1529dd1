#pragma once
#include <cstdio>
#include <string>

// The terminal view of a running scan: one status line redrawn in place on a terminal, and
// ordinary lines for phases, notices and errors. Without a terminal only the ordinary lines
// are written, so logs stay clean.
class ProgressLine {
public:
    ProgressLine(std::FILE* out, bool interactive);

    void SetOverall(int percent);
    void SetFilesLeft(const std::string& text);
    void SetEta(const std::string& text);
    void SetCurrentFile(const std::string& name);
    // An ordinary line: the status line is cleared first and redrawn after it.
    void PrintLine(const std::string& line);
    // Around output to another stream that may share the terminal (the groups on stdout):
    // Suspend clears the status line so nothing is written after its text, Resume redraws it.
    void Suspend();
    void Resume();
    // Clears the status line for good.
    void Finish();

    // The status line as it would be drawn into `width` columns (for tests).
    std::string Compose(size_t width) const;

private:
    void Redraw();
    void Clear();

    std::FILE* FOut;
    bool FInteractive;
    bool FShown = false;
    int FOverall = -1;
    std::string FFilesLeft;
    std::string FEta;
    std::string FCurrentFile;
};

// True when `f` is a terminal that takes the status line's control sequences. On Windows the
// console is asked to take them; one that cannot counts as no terminal.
bool IsInteractiveTerminal(std::FILE* f);

// Replaces control characters (a newline in a file name, an escape sequence) so that a name
// cannot break or restyle the terminal line it is shown on.
std::string Printable(const std::string& text);
// Cuts UTF-8 text to at most `columns` characters without splitting a character.
std::string CutToColumns(const std::string& text, size_t columns);
