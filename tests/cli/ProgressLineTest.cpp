/*
 * Tests how ProgressLine builds its status line and what it writes with and without a terminal,
 * and the CutToColumns and Printable helpers it relies on.
 */
#include "ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
// Flushing and rewinding let the test read back from the start everything written to the temporary
// file.
std::string Captured(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        s += static_cast<char>(c);
    return s;
}

TEST(ProgressLine, ComposesPercentFilesLeftEtaAndNameWithinTheWidth)
{
    ProgressLine p(stderr, false);
    p.SetOverall(42);
    p.SetFilesLeft("10 files / 1.00 MB left");
    p.SetEta("ETA: 5s");
    p.SetCurrentFile("na\nme.txt");
    // A width of ten yields nine characters, cut in the middle of the files-left part.
    EXPECT_EQ(p.Compose(200), "42% | 10 files / 1.00 MB left | ETA: 5s | na?me.txt");
    EXPECT_EQ(p.Compose(10), "42% | 10 ");
}

TEST(ProgressLine, CutsUtf8WithoutSplittingCharacters)
{
    // Two columns keep the first two two-byte characters, which is four bytes.
    EXPECT_EQ(CutToColumns("\xc3\xa4\xc3\xb6\xc3\xbc", 2), "\xc3\xa4\xc3\xb6");
    EXPECT_EQ(CutToColumns("abc", 5), "abc");
    // The escape byte becomes '?', and the printable rest of the sequence stays.
    EXPECT_EQ(Printable("a\x1b[31mb"), "a?[31mb");
}

TEST(ProgressLine, WithoutATerminalOnlyOrdinaryLinesAreWritten)
{
    std::FILE* f = std::tmpfile();
    {
        ProgressLine p(f, false);
        p.SetOverall(5);
        p.SetCurrentFile("x");
        p.PrintLine("Finished.");
        p.Finish();
    }
    // Without a terminal, progress updates write nothing, and Finish adds nothing.
    EXPECT_EQ(Captured(f), "Finished.\n");
    std::fclose(f);
}

TEST(ProgressLine, OnATerminalTheLineIsRedrawnClearedAroundLinesAndAtTheEnd)
{
    std::FILE* f = std::tmpfile();
    {
        ProgressLine p(f, true);
        p.SetOverall(5);
        p.PrintLine("phase");
        p.Finish();
    }
    // Each redraw is carriage return, clear-to-end, then the text. The line is cleared before
    // "phase", redrawn after it and cleared at Finish.
    EXPECT_EQ(Captured(f), "\r\033[K5%\r\033[Kphase\n\r\033[K5%\r\033[K");
    std::fclose(f);
}
} // namespace
