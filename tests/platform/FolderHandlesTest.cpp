#include "FileIo.h"
#include "FolderHandles.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string ReadThrough(TFolderHandles& folders, const std::string& path)
{
    InputFile f;
    uint32_t code = 0;
    const size_t slash = path.rfind('/');
    if (!f.OpenIn(folders, std::string_view(path).substr(0, slash + 1), std::string_view(path).substr(slash + 1), code))
        return "error " + std::to_string(code);
    std::string out(64, '\0');
    out.resize(f.Read(out.data(), out.size()));
    return out;
}

// More folders than it holds: the least recently used make room and every file still opens.
TEST(FolderHandlesTest, ManyFoldersEachFileItsOwn)
{
    TempDir tmp;
    for (int d = 0; d < 300; ++d)
        WriteFile(tmp / ("d" + std::to_string(d) + "/f"), "in " + std::to_string(d));
    TFolderHandles folders;
    for (int round = 0; round < 2; ++round)
        for (int d = 0; d < 300; d += round + 1)
            ASSERT_EQ(ReadThrough(folders, tmp / ("d" + std::to_string(d) + "/f")), "in " + std::to_string(d));
    EXPECT_EQ(ReadThrough(folders, tmp / "d7/missing"), "error 2");
    EXPECT_EQ(ReadThrough(folders, tmp / "gone/f"), "error 3");
}

// A folder removed and made again under the same path is the new one.
TEST(FolderHandlesTest, AFolderMadeAgainIsOpenedAfresh)
{
    TempDir tmp;
    WriteFile(tmp / "d/f", "old");
    TFolderHandles folders;
    ASSERT_EQ(ReadThrough(folders, tmp / "d/f"), "old");
    ASSERT_EQ(unlink((tmp / "d/f").c_str()), 0);
    ASSERT_EQ(rmdir((tmp / "d").c_str()), 0);
    WriteFile(tmp / "d/f", "new");
    EXPECT_EQ(ReadThrough(folders, tmp / "d/f"), "new");
}
} // namespace
