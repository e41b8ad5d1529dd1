#include "PathText.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct PathCase {
    std::string Path;
    std::string Name;
    std::string FolderPart;
    std::string Parent;
};

std::string Printable(const std::string& s)
{
    return s.size() > 40 ? s.substr(0, 20) + "...(" + std::to_string(s.size()) + " bytes)" : '"' + s + '"';
}

// Each row pins what a caller relies on: the results list shows FolderPart and the name, the
// file actions open ParentFolder and act on the name.
TEST(PathText, SplitsEachPathIntoNameAndFolder)
{
    const std::string longName(255, 'n');
    const std::string longFolder =
        "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(3000, 'f');
    const PathCase cases[] = {
        {"/", "", "/", "/"},
        {"a", "a", "", "."},
        {"/a", "a", "/", "/"},
        {"a/b", "b", "a/", "a"},
        {"a/b/", "", "a/b/", "a/b"},
        {"", "", "", "."},
        {"/a/b/c.txt", "c.txt", "/a/b/", "/a/b"},
        {"c.txt", "c.txt", "", "."},
        {"/a/b/", "", "/a/b/", "/a/b"},
        {"//a", "a", "//", "/"},
#ifdef _WIN32
        // '\' separates parts too, and a drive's root is a root.
        {"/x/a:b\\c", "c", "/x/a:b\\", "/x/a:b"},
        {"C:\\Tools\\tool.exe", "tool.exe", "C:\\Tools\\", "C:\\Tools"},
        {"C:\\a", "a", "C:\\", "C:\\"},
        {"C:/a", "a", "C:/", "C:/"},
        {"\\\\srv\\share\\f", "f", "\\\\srv\\share\\", "\\\\srv\\share"},
#else
        // A ':' or '\' is part of the name on this platform.
        {"/x/a:b\\c", "a:b\\c", "/x/", "/x"},
        {"C:\\Tools\\tool.exe", "C:\\Tools\\tool.exe", "", "."},
#endif
        // Bytes that are not UTF-8, and UTF-8 that is, are taken as they are.
        {"/x/\xff\xfe.bin", "\xff\xfe.bin", "/x/", "/x"},
        {"/\xc3\xa9t\xc3\xa9/\xe6\x96\x87.txt", "\xe6\x96\x87.txt", "/\xc3\xa9t\xc3\xa9/", "/\xc3\xa9t\xc3\xa9"},
        {longFolder + "/" + longName, longName, longFolder + "/", longFolder},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(Printable(c.Path));
        EXPECT_EQ(FileNamePart(c.Path), c.Name);
        EXPECT_EQ(ExtractFileName(c.Path), c.Name);
        EXPECT_EQ(FolderPart(c.Path), c.FolderPart);
        EXPECT_EQ(FolderOf(c.Path), c.FolderPart);
        EXPECT_EQ(FolderOf(c.Path) + ExtractFileName(c.Path), c.Path);
        EXPECT_EQ(ParentFolder(c.Path), c.Parent);
        std::string folder = "stale", name = "stale";
        SplitFolderAndName(c.Path, folder, name);
        EXPECT_EQ(folder, c.Parent);
        EXPECT_EQ(name, c.Name);
    }
}

// The views point into the path itself: the results list sorts by them without copying.
TEST(PathText, PartsAreViewsIntoThePath)
{
    const std::string path = "/music/a.flac";
    EXPECT_EQ(FileNamePart(path).data(), path.data() + 7);
    EXPECT_EQ(FolderPart(path).data(), path.data());
}

// Only the 52 ASCII letters change case; every other byte, 0x80 and above included, stays.
TEST(PathText, CaseFoldingTouchesAsciiLettersOnly)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string upper = AsciiUpper(all), lower = AsciiLower(all);
    ASSERT_EQ(upper.size(), 256u);
    ASSERT_EQ(lower.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const bool small = b >= 'a' && b <= 'z', capital = b >= 'A' && b <= 'Z';
        EXPECT_EQ(static_cast<unsigned char>(upper[b]), small ? b - 'a' + 'A' : b);
        EXPECT_EQ(static_cast<unsigned char>(lower[b]), capital ? b - 'A' + 'a' : b);
    }
}

TEST(PathText, ComparesAndMatchesPrefixesWithoutAsciiCase)
{
    const struct {
        const char* A;
        const char* B;
        bool Same;
        bool APrefixedByB;
    } cases[] = {
        {"", "", true, true},
        {"Dir12", "dir", false, true},
        {"DIRECTORIES", "Directories", true, true},
        {"Di", "dir", false, false},
        {"x", "", false, true},
        // '@' and '[' sit beside 'A' and 'Z', '`' and '{' beside 'a' and 'z'.
        {"@[", "`{", false, false},
        // Non-ASCII letters keep their case: UTF-8 e-acute against E-acute, Latin-1 likewise.
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", false, false},
        {"\xe9", "\xc9", false, false},
        {"/Media/\xff", "/MEDIA/\xff", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " | " + c.B);
        EXPECT_EQ(SameTextAscii(c.A, c.B), c.Same);
        EXPECT_EQ(SameTextAscii(c.B, c.A), c.Same);
        EXPECT_EQ(StartsWithTextAscii(c.A, c.B), c.APrefixedByB);
    }
}
} // namespace
