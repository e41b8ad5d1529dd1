/*
 * Checks the helpers that derive names and paths from the executable. PathToSafeName flattens a
 * path into a single name. GetExeBaseName drops the folder and the last extension. The shared and
 * instance paths join the data folder, the base name, the instance suffix and a given ending.
 * FileExistsLong reports whether anything other than a folder holds a path. Tests that set the
 * executable path reset the caches first and last, so a cached name does not carry over.
 */
#include "DataFolder.h"
#include "LogFiles.h"
#include "SupportTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct TextCase {
    const char* Name;
    std::string Input;
    std::string Expected;
};

// Each instance is named after its case, so a failure shows the case rather than an index.
std::string CaseName(const testing::TestParamInfo<TextCase>& info) { return info.param.Name; }

class SafeName : public testing::TestWithParam<TextCase> { };

TEST_P(SafeName, ReplacesSeparatorsAndKeepsEverythingElse)
{
    const std::string out = PathToSafeName(GetParam().Input);
    EXPECT_EQ(out, GetParam().Expected);
    // Each separator becomes one underscore, and a drive colon is replaced too, so the length
    // never changes: C:\Tools\tool.exe gives C__Tools_tool.exe, both 17 bytes.
    EXPECT_EQ(out.size(), GetParam().Input.size());
}

INSTANTIATE_TEST_SUITE_P(Paths, SafeName,
    testing::Values(TextCase {"PosixPath", "/usr/bin/twinsift", "_usr_bin_twinsift"},
        TextCase {"BackslashesAndDriveColon", "C:\\Tools\\tool.exe", "C__Tools_tool.exe"},
        TextCase {"NonAsciiBytes", "/opt/\xc3\xa9t\xff/a b", "_opt_\xc3\xa9t\xff_a b"}, TextCase {"Empty", "", ""}),
    CaseName);

class ExeBaseName : public testing::TestWithParam<TextCase> {
protected:
    void SetUp() override { ResetCachesForTesting(); }
    void TearDown() override { ResetCachesForTesting(); }
};

TEST_P(ExeBaseName, DropsFolderAndLastExtension)
{
    SetExePathForTesting(GetParam().Input);
    EXPECT_EQ(GetExeBaseName(), GetParam().Expected);
}

// Only the last dot of the final component counts. a.b.exe gives a.b, the dot in folder v1.2 is
// ignored, a leading dot as in .hidden is kept whole, and a trailing dot leaves tool.
INSTANTIATE_TEST_SUITE_P(Names, ExeBaseName,
    testing::Values(TextCase {"NoExtension", "/usr/bin/twinsift", "twinsift"},
        TextCase {"SeveralDots", "/opt/my.tool.exe", "my.tool"}, TextCase {"TwoDots", "/opt/a.b.exe", "a.b"},
        TextCase {"DotInFolderOnly", "/opt/v1.2/tool", "tool"}, TextCase {"LeadingDot", "/opt/.hidden", ".hidden"},
        TextCase {"TrailingDot", "/opt/tool.", "tool"},
        TextCase {"NonAsciiBytes", "/opt/\xc3\xa9t\xff.bin", "\xc3\xa9t\xff"}),
    CaseName);

// XDG_RUNTIME_DIR points at the test's own folder, so whatever the instance check finds there is
// private to this test. As first instance the suffix is empty, and both kinds of path are the base
// name plus the given ending.
TEST(DataFileNames, SharedAndInstanceNamesOfTheFirstInstanceCarryNoSuffix)
{
    TempDir tmp;
    ResetCachesForTesting();
    ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.Path().c_str());
    SetExePathForTesting(tmp / "app/a.b.exe");
    SetDataFolderForTesting(tmp / "data");
    EXPECT_EQ(GetSharedFilePath(".ini"), tmp / "data/a.b.ini");
    EXPECT_EQ(GetSharedFilePath(".telegram.ini"), tmp / "data/a.b.telegram.ini");
    EXPECT_EQ(GetInstanceSuffix(), "");
    EXPECT_EQ(GetInstanceFilePath(".dupsession"), tmp / "data/a.b.dupsession");
    EXPECT_EQ(GetInstanceFilePath("_2026-12-06.log"), tmp / "data/a.b_2026-12-06.log");
    // The reset is repeated here because this test does not use a resetting fixture.
    ResetCachesForTesting();
}

enum class Entry {
    RegularFile,
    Folder,
    Missing,
    LinkToFile,
    DanglingLink,
    LinkToFolder,
    Fifo,
    NonUtf8Name,
    ThroughAFile
};

struct ExistsCase {
    const char* Name;
    Entry Kind;
    bool Expected;
};

class ExistsTest : public testing::TestWithParam<ExistsCase> {
protected:
    TempDir FTmp;

    // A file and a folder are made first as link targets, and then the entry under test is put at
    // probe. Each link call is checked, since a failed one would silently test a missing path
    // instead.
    std::string Make(Entry kind)
    {
        WriteFile(FTmp / "file", "x");
        MakeDirs(FTmp / "dir");
        const std::string p = FTmp / "probe";
        switch (kind) {
        case Entry::RegularFile:
            WriteFile(p, "data");
            return p;
        case Entry::Folder:
            MakeDirs(p);
            return p;
        case Entry::Missing:
            return p;
        case Entry::LinkToFile:
            EXPECT_EQ(::symlink((FTmp / "file").c_str(), p.c_str()), 0);
            return p;
        case Entry::DanglingLink:
            EXPECT_EQ(::symlink((FTmp / "gone").c_str(), p.c_str()), 0);
            return p;
        case Entry::LinkToFolder:
            EXPECT_EQ(::symlink((FTmp / "dir").c_str(), p.c_str()), 0);
            return p;
        case Entry::Fifo:
            EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
            return p;
        case Entry::NonUtf8Name:
            // This case builds its entry under its own name instead of probe.
            WriteFile(FTmp / "\xff\xfe\tname", "x");
            return FTmp / "\xff\xfe\tname";
        case Entry::ThroughAFile:
            // The lookup fails here because the parent is a regular file and not a folder.
            return FTmp / "file/child";
        }
        return p;
    }
};

TEST_P(ExistsTest, AnswersWhetherANonFolderOccupiesThePath)
{
    EXPECT_EQ(FileExistsLong(Make(GetParam().Kind)), GetParam().Expected);
}

// Links are not followed: a dangling link or a link to a folder still takes the name. Only a real
// folder, a missing path or a path through a file give false.
INSTANTIATE_TEST_SUITE_P(Entries, ExistsTest,
    testing::Values(ExistsCase {"RegularFile", Entry::RegularFile, true}, ExistsCase {"Folder", Entry::Folder, false},
        ExistsCase {"Missing", Entry::Missing, false}, ExistsCase {"LinkToFile", Entry::LinkToFile, true},
        ExistsCase {"DanglingLinkStillTakesTheName", Entry::DanglingLink, true},
        ExistsCase {"LinkToFolderIsNotFollowed", Entry::LinkToFolder, true}, ExistsCase {"Fifo", Entry::Fifo, true},
        ExistsCase {"NonUtf8Name", Entry::NonUtf8Name, true},
        ExistsCase {"PathThroughAFile", Entry::ThroughAFile, false}),
    [](const testing::TestParamInfo<ExistsCase>& info) { return std::string(info.param.Name); });
} // namespace
