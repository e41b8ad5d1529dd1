// The Windows platform layer on real files: the long form of paths, names beyond the ANSI code
// page, the walk's view of a folder and the system's own error codes.
#include "DirList.h"
#include "FileIo.h"
#include "FolderHandles.h"
#include "IoErrors.h"
#include "TestUtil.h"
#include "WidePath.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <windows.h>

namespace {
TEST(WidePathTest, GivesTheLongFormOfEveryKindOfPath)
{
    EXPECT_EQ(LongWidePath("C:\\a\\b"), LR"(\\?\C:\a\b)");
    // Forward slashes become backslashes.
    EXPECT_EQ(LongWidePath("C:/a/b"), LR"(\\?\C:\a\b)");
    EXPECT_EQ(LongWidePath("C:\\a\\..\\b\\.\\c"), LR"(\\?\C:\b\c)");
    EXPECT_EQ(LongWidePath("\\\\server\\share\\f"), LR"(\\?\UNC\server\share\f)");
    // A path that already has the prefix is kept as given, ".." included.
    EXPECT_EQ(LongWidePath("\\\\?\\C:\\x\\..\\y"), LR"(\\?\C:\x\..\y)"); // taken as it is
    // A relative path is made absolute against the current folder.
    const std::wstring rel = LongWidePath("a\\b");
    // rfind with start 0 tests whether the result starts with the prefix.
    EXPECT_EQ(rel.rfind(LR"(\\?\)", 0), 0u);
    EXPECT_EQ(rel.substr(rel.size() - 4), L"\\a\\b");
}

TEST(WidePathTest, Utf8RoundTripsThroughUtf16)
{
    // Holds 2-, 3- and 4-byte UTF-8 sequences; the 4-byte one becomes a surrogate pair in UTF-16.
    const std::string text = "\xc3\xa9t\xc3\xa9-\xe6\x96\x87-\xf0\x9f\x98\x80"; // beyond the BMP too
    EXPECT_EQ(WideText(text), L"\u00e9t\u00e9-\u6587-\U0001F600");
    EXPECT_EQ(Utf8Text(WideText(text)), text);
    EXPECT_EQ(WideText(""), L"");
}

TEST(WinFileIoTest, ReadsAFileWithAUnicodeNameInAFolderPastMaxPath)
{
    TempDir tmp;
    std::string folder = tmp.Path();
    // Adds 61 characters per step until the folder path is at least 400 characters, beyond the
    // classic 260-character MAX_PATH.
    while (folder.size() < 400)
        folder += "\\" + std::string(60, 'd');
    const std::string path = folder + "\\\xe6\x96\x87\xe4\xbb\xb6.bin";
    const std::string data = PatternBytes(300000, 7);
    WriteFile(path, data);

    InputFile f;
    uint32_t code = 0;
    ASSERT_TRUE(f.Open(path, code)) << code;
    EXPECT_EQ(f.Size(), static_cast<int64_t>(data.size()));
    std::string head(1000, '\0');
    // ReadAt reads at an explicit offset, here 1000 bytes from offset 5000.
    EXPECT_EQ(f.ReadAt(head.data(), head.size(), 5000), head.size());
    EXPECT_EQ(head, data.substr(5000, 1000));
    EXPECT_EQ(f.Position(), 0); // ReadAt leaves the sequential position alone
    std::string all(data.size() + 10, '\0');
    // Asks for 10 bytes more than the file holds and gets exactly the file's size.
    EXPECT_EQ(f.Read(all.data(), all.size()), data.size());
    all.resize(data.size());
    EXPECT_EQ(all, data);
    EXPECT_EQ(f.Read(all.data(), 1), 0u);

    TFolderHandles folders;
    InputFile g;
    // OpenIn takes the folder, ending in a backslash, and the name separately, and resolves them
    // through TFolderHandles.
    ASSERT_TRUE(g.OpenIn(folders, folder + "\\", "\xe6\x96\x87\xe4\xbb\xb6.bin", code)) << code;
    EXPECT_EQ(g.Size(), f.Size());
}

TEST(WinFileIoTest, FailuresCarryTheSystemsOwnCodes)
{
    TempDir tmp;
    WriteFile(tmp / "file", "x");
    MakeDirs(tmp / "folder");
    struct Case {
        std::string Path;
        uint32_t Code;
    };
    // Share mode 0 holds the file exclusively, so opening "file" in the loop fails with a sharing
    // violation.
    const HANDLE held =
        CreateFileW(LongWidePath(tmp / "file").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    for (const Case& c : {Case {tmp / "missing", kErrFileNotFound}, Case {tmp / "gone/missing", kErrPathNotFound},
             Case {tmp / "folder", kErrAccessDenied}, Case {tmp / "file", kErrSharingViolation}}) {
        InputFile f;
        uint32_t code = 0;
        EXPECT_FALSE(f.Open(c.Path, code)) << c.Path;
        EXPECT_EQ(code, c.Code) << c.Path;
        EXPECT_FALSE(f.IsOpen());
    }
    // Released only after the loop, so the held file stays locked for every case.
    CloseHandle(held);
    EXPECT_TRUE(IsScanCancellingCode(kErrPathNotFound));
    EXPECT_FALSE(IsScanCancellingCode(kErrSharingViolation));
    EXPECT_EQ(WinErrorText(kErrSharingViolation), "File in use by another application.");
}

TEST(WinDirListTest, ListsFilesAndFoldersAndExaminesTheirIdentity)
{
    TempDir tmp;
    WriteFile(tmp / "r/a.txt", "12345");
    WriteFile(tmp / "r/\xc3\xa9t\xc3\xa9.txt", "");
    MakeDirs(tmp / "r/sub");
    DirHandle dir;
    ASSERT_EQ(dir.OpenRoot(tmp / "r/"), 0);
    DirListing list;
    ASSERT_EQ(dir.List(list), 0);
    std::map<std::string, EntryKind> seen;
    size_t pos = 0;
    DirListing::Entry e;
    while (list.Next(pos, e))
        seen[std::string(e.Name)] = e.Type;
    EXPECT_EQ(seen,
        (std::map<std::string, EntryKind> {{"a.txt", EntryKind::Regular}, {"\xc3\xa9t\xc3\xa9.txt", EntryKind::Regular},
            {"sub", EntryKind::Directory}}));

    EntryStat st;
    ASSERT_EQ(dir.Examine("a.txt", st), 0);
    EXPECT_EQ(st.Type, EntryKind::Regular);
    EXPECT_EQ(st.Size, 5);
    EXPECT_GT(st.ModTimeNs, int64_t {1500000000} * 1000000000);
    FileIdentity id;
    ASSERT_TRUE(QueryFileIdentity(tmp / "r/a.txt", id));
    // Examine reports the same volume serial and file index as QueryFileIdentity for the same
    // file.
    EXPECT_EQ(id.VolumeSerial, st.VolumeSerial);
    EXPECT_EQ(id.FileIndexHigh, st.FileIndexHigh);
    EXPECT_EQ(id.FileIndexLow, st.FileIndexLow);
    EntryStat other;
    ASSERT_EQ(dir.Examine("\xc3\xa9t\xc3\xa9.txt", other), 0);
    // Two different files must have different 64-bit indexes, built from the high half shifted
    // above the low half.
    EXPECT_NE(
        other.FileIndexLow | uint64_t {other.FileIndexHigh} << 32, st.FileIndexLow | uint64_t {st.FileIndexHigh} << 32);
    EXPECT_EQ(dir.Examine("missing", other), ENOENT);

    DirHandle child;
    EXPECT_EQ(child.OpenChild(dir, "sub"), 0);
    EXPECT_TRUE(child.IsOpen());
    // After the failed opens, child no longer holds "sub", even though it was open before them.
    EXPECT_EQ(child.OpenChild(dir, "a.txt"), ENOTDIR);
    EXPECT_EQ(child.OpenChild(dir, "missing"), ENOENT);
    EXPECT_FALSE(child.IsOpen());
    DirHandle none;
    // An empty root is never taken as the current folder.
    EXPECT_EQ(none.OpenRoot(""), ENOENT);
    EXPECT_EQ(none.OpenRoot(tmp / "missing"), ENOENT);
}

TEST(WinDirListTest, AMovedHandleKeepsTheFolder)
{
    TempDir tmp;
    WriteFile(tmp / "f", "x");
    DirHandle a;
    ASSERT_EQ(a.OpenRoot(tmp.Path()), 0);
    // The moved-from handle is closed, and the new owner can still examine entries in the folder.
    DirHandle moved(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EntryStat st;
    EXPECT_EQ(moved.Examine("f", st), 0);
    DirHandle b;
    // Move assignment hands the folder over the same way that move construction does.
    b = std::move(moved);
    EXPECT_EQ(b.Examine("f", st), 0);
}
} // namespace
