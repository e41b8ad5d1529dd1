/*
 * Checks the INI store. It covers the forms and 32-bit range ParseIniInteger accepts, and parsing
 * raw text with trimming, comments and case-folded names. It also covers the canonical text ToText
 * writes, exact round trips of awkward values, the refusal of line breaks, and how loading and
 * UpdateFile behave on a folder, a FIFO or an oversized file. Tests that need no file use a path
 * under /nonexistent and fill the store through SetText.
 */
#include "IniFile.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {
struct IntCase {
    const char* Text;
    bool Valid;
    int32_t Value;
};

// This lets gtest print a case as its quoted text instead of raw bytes.
void PrintTo(const IntCase& c, std::ostream* os) { *os << "\"" << c.Text << "\""; }

class IniIntegerTest : public ::testing::TestWithParam<IntCase> { };

TEST_P(IniIntegerTest, ReadsDecimalAndBothHexFormsAndRejectsTheRest)
{
    // v starts nonzero, so an accepted "0" is seen to actually be written.
    int32_t v = 12345;
    EXPECT_EQ(ParseIniInteger(GetParam().Text, v), GetParam().Valid) << GetParam().Text;
    if (GetParam().Valid) {
        EXPECT_EQ(v, GetParam().Value) << GetParam().Text;
    }
}

// Hex wraps to 32 bits, so $FFFFFFFF is -1, while decimal must fit: 2147483648 is rejected
// although -2147483648 is accepted. 0x123456789 needs nine hex digits and is refused, as are
// blanks, a lone sign or prefix, trailing text and fractions.
INSTANTIATE_TEST_SUITE_P(Values, IniIntegerTest,
    ::testing::Values(IntCase {"0", true, 0}, IntCase {"42", true, 42}, IntCase {"-1", true, -1},
        IntCase {"+7", true, 7}, IntCase {"0x1F", true, 31}, IntCase {"0X1f", true, 31}, IntCase {"$10", true, 16},
        IntCase {"$FFFFFFFF", true, -1}, IntCase {"2147483647", true, 2147483647},
        IntCase {"-2147483648", true, INT32_MIN}, IntCase {"2147483648", false, 0},
        IntCase {"2000000000", true, 2000000000}, IntCase {"99999999999999999999", false, 0},
        IntCase {"0x123456789", false, 0}, IntCase {"", false, 0}, IntCase {"abc", false, 0}, IntCase {"1 2", false, 0},
        IntCase {"0x", false, 0}, IntCase {"$", false, 0}, IntCase {"-", false, 0}, IntCase {"12abc", false, 0},
        IntCase {"1.5", false, 0}));

TEST(IniFileTest, ParsesTrimmedLinesSkipsCommentsAndFoldsCase)
{
    TIniFile ini("/nonexistent/none.ini");
    // Lines are trimmed, and both CR LF and LF end a line. A key before any section and a line
    // without = are dropped, a value keeps any later = signs, and the repeated section merges into
    // the first one.
    ini.SetText("stray=before any section\r\n"
                "  ; a comment\n"
                "\t[ Options ]  \r\n"
                "  HashAlgo  =  1  \r\n"
                "no equals sign here\n"
                "Path = a=b\n"
                "[options]\n"
                "Extra=x");
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "hashalgo", 0), 1);
    EXPECT_EQ(ini.ReadString("Options", "Path", ""), "a=b");
    EXPECT_EQ(ini.ReadString("options", "EXTRA", ""), "x") << "a repeated section is the same section";
    EXPECT_EQ(ini.ReadString("Options", "stray", "none"), "none");
    // The section keeps its first spelling, and there are no blanks around =. Each line ends in CR
    // LF, and each section is followed by a blank line.
    EXPECT_EQ(ini.ToText(), "[Options]\r\nHashAlgo=1\r\nPath=a=b\r\nExtra=x\r\n\r\n");
}

TEST(IniFileTest, BooleansAcceptAnyIntegerAndFallBackOnText)
{
    TIniFile ini("/nonexistent/none.ini");
    // A numeric value is true when it is nonzero, $1 included. Text like yes is not a number, so
    // whichever default is passed comes back.
    ini.SetText("[S]\nA=5\nB=0\nC=yes\nD=$1\n");
    EXPECT_TRUE(ini.ReadBool("S", "A", false));
    EXPECT_FALSE(ini.ReadBool("S", "B", true));
    EXPECT_TRUE(ini.ReadBool("S", "C", true));
    EXPECT_FALSE(ini.ReadBool("S", "C", false));
    EXPECT_TRUE(ini.ReadBool("S", "D", false));
    EXPECT_TRUE(ini.ReadBool("S", "Missing", true));
}

TEST(IniFileTest, ValuesWithOuterBlanksOrQuotesReadBackExactly)
{
    TempDir tmp;
    const std::string path = tmp / "a.ini";
    // Blanks at either edge, quotes, a lone quote, an empty value and non-ASCII bytes must all
    // read back unchanged after a trip through the file.
    const std::vector<std::string> values = {
        "/data/trailing blank ", " leading", "\"quoted\"", "\ttab\t", "plain", "", "\"", "non-utf8 \xff\xfe"};
    {
        TIniFile ini(path);
        for (size_t i = 0; i < values.size(); ++i)
            ini.WriteString("S", "K" + std::to_string(i), values[i]);
        // 0 means the file was written; the failure test below expects nonzero.
        ASSERT_EQ(ini.UpdateFile(), 0);
    }
    TIniFile back(path);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(back.ReadString("S", "K" + std::to_string(i), "?"), values[i]) << i;
}

TEST(IniFileTest, RefusesLineBreaksThatWouldForgeLines)
{
    TIniFile ini("/nonexistent/none.ini");
    EXPECT_FALSE(TIniFile::CanStore("a\nb"));
    EXPECT_FALSE(TIniFile::CanStore(std::string("a\0b", 3)));
    // The refused write must leave no trace at all, not even its section.
    EXPECT_THROW(ini.WriteString("S", "K", "/x\n[Session]"), std::exception);
    EXPECT_FALSE(ini.SectionExists("S"));
}

TEST(IniFileTest, UnknownSectionsAndKeysSurviveARewrite)
{
    TempDir tmp;
    const std::string path = tmp / "a.ini";
    WriteFile(path, "[Mine]\r\nKeep=1\r\n[Options]\r\nHashAlgo=0\r\nFuture=\"  spaced  \"\r\n");
    TIniFile ini(path);
    ini.WriteInteger("Options", "HashAlgo", 1);
    // Erasing a section that is absent leaves the output unchanged apart from the rewrite.
    ini.EraseSection("session");
    ASSERT_EQ(ini.UpdateFile(), 0);
    // The unknown section, its key and the quoted value come back as they were and in order, now
    // in canonical form with a blank line after each section.
    EXPECT_EQ(ReadWholeFile(path), "[Mine]\r\nKeep=1\r\n\r\n[Options]\r\nHashAlgo=1\r\nFuture=\"  spaced  \"\r\n\r\n");
}

TEST(IniFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    TempDir tmp;
    // A folder where the file should be: the rename cannot replace it.
    MakeDirs(tmp / "settings.ini");
    TIniFile ini(tmp / "settings.ini");
    // Loading a folder reports EISDIR but still yields a usable empty store.
    EXPECT_EQ(ini.LoadError(), EISDIR);
    ini.WriteInteger("S", "K", 1);
    EXPECT_NE(ini.UpdateFile(), 0);
    struct stat st { };
    ASSERT_EQ(stat((tmp / "settings.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The folder must be the only entry left, which shows the failed write removed its temporary
    // file.
    EXPECT_EQ(RunShell("test $(ls -A " + tmp.Path() + " | wc -l) -eq 1"), 0) << "temporary file left behind";
}

TEST(IniFileTest, HostileFilesGiveAnEmptyStoreWithoutHanging)
{
    TempDir tmp;
    ASSERT_EQ(RunShell("mkfifo " + (tmp / "fifo.ini")), 0);
    // Opening a FIFO with no writer could block, so a nonzero error here also shows the load
    // returned.
    EXPECT_NE(TIniFile(tmp / "fifo.ini").LoadError(), 0) << "a FIFO must not be waited on";
    ASSERT_EQ(RunShell("truncate -s 100M " + (tmp / "huge.ini")), 0);
    TIniFile huge(tmp / "huge.ini");
    // A 100 MB sparse file is refused with EFBIG and leaves the store empty, while a missing file,
    // checked next, is no error at all.
    EXPECT_EQ(huge.LoadError(), EFBIG);
    EXPECT_EQ(huge.ToText(), "");
    EXPECT_EQ(TIniFile(tmp / "missing.ini").LoadError(), 0);
}
} // namespace
