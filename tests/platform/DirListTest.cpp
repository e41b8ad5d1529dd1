#include "DirList.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The listing in order, as (name, kind) pairs.
std::vector<std::pair<std::string, EntryKind>> Entries(const DirListing& listing)
{
    std::vector<std::pair<std::string, EntryKind>> out;
    DirListing::Entry e;
    for (size_t pos = 0; listing.Next(pos, e);) {
        // Each name is ended by a NUL, so it can go to the system as it is.
        EXPECT_EQ(e.Name.data()[e.Name.size()], '\0');
        out.emplace_back(std::string(e.Name), e.Type);
    }
    EXPECT_EQ(out.size(), listing.Count());
    return out;
}

std::map<std::string, EntryKind> ListByName(const DirHandle& dir)
{
    DirListing listing;
    EXPECT_EQ(dir.List(listing), 0);
    std::map<std::string, EntryKind> byName;
    for (auto& [name, type] : Entries(listing))
        byName.emplace(name, type);
    return byName;
}
} // namespace

// Every kind of entry a folder can hold, and what the listing makes of it: only folders and
// regular files are what they are, anything that could be followed or block is Other.
TEST(DirHandleTest, ListsEachKindOfEntryWithoutFollowingAnything)
{
    TempDir tmp;
    WriteFile(tmp / "root/file.bin", std::string(1234, 'x'));
    MakeDirs(tmp / "root/sub");
    ASSERT_EQ(::symlink((tmp / "root/file.bin").c_str(), (tmp / "root/link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "root/sub").c_str(), (tmp / "root/link-to-dir").c_str()), 0);
    ASSERT_EQ(::mkfifo((tmp / "root/fifo").c_str(), 0600), 0);

    DirHandle dir;
    ASSERT_EQ(dir.OpenRoot(tmp / "root"), 0);
    const auto byName = ListByName(dir);
    ASSERT_EQ(byName.size(), 5u);
    EXPECT_EQ(byName.count("."), 0u);
    EXPECT_EQ(byName.count(".."), 0u);

    EXPECT_EQ(byName.at("file.bin"), EntryKind::Regular);
    EntryStat file;
    ASSERT_EQ(dir.Examine("file.bin", file), 0);
    EXPECT_EQ(file.Type, EntryKind::Regular);
    EXPECT_EQ(file.Size, 1234);
    struct stat st { };
    ASSERT_EQ(::stat((tmp / "root/file.bin").c_str(), &st), 0);
    EXPECT_EQ(file.VolumeSerial, static_cast<uint32_t>(st.st_dev));
    EXPECT_EQ((static_cast<uint64_t>(file.FileIndexHigh) << 32) | file.FileIndexLow, static_cast<uint64_t>(st.st_ino));
    EXPECT_EQ(file.ModTimeNs, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    EXPECT_EQ(file.ChangeTimeNs, static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);

    EXPECT_EQ(byName.at("sub"), EntryKind::Directory);
    for (const char* other : {"link-to-file", "link-to-dir", "fifo"}) {
        EXPECT_EQ(byName.at(other), EntryKind::Other) << other;
        // Examining does not follow a link either.
        EntryStat st;
        ASSERT_EQ(dir.Examine(other, st), 0) << other;
        EXPECT_EQ(st.Type, EntryKind::Other) << other;
    }
    EntryStat gone;
    EXPECT_EQ(dir.Examine("missing", gone), ENOENT);
}

TEST(DirHandleTest, RootsThatAreNoFolder)
{
    TempDir tmp;
    WriteFile(tmp / "plain", "x");
    const struct {
        std::string Path;
        int Err;
    } cases[] = {
        {"", ENOENT}, // never the current folder
        {tmp / "missing", ENOENT},
        {tmp / "plain", ENOTDIR},
        {tmp / "missing/deeper", ENOENT},
    };
    for (const auto& c : cases) {
        DirHandle dir;
        EXPECT_EQ(dir.OpenRoot(c.Path), c.Err) << "'" << c.Path << "'";
        EXPECT_FALSE(dir.IsOpen()) << "'" << c.Path << "'";
    }
}

// The user may name a root through a link; below the root a link is never a way in.
TEST(DirHandleTest, LinkFollowedAsRootButNeverAsChild)
{
    TempDir tmp;
    WriteFile(tmp / "real/inside.txt", "x");
    ASSERT_EQ(::symlink((tmp / "real").c_str(), (tmp / "alias").c_str()), 0);

    DirHandle root;
    ASSERT_EQ(root.OpenRoot(tmp / "alias"), 0);
    EXPECT_EQ(ListByName(root).count("inside.txt"), 1u);

    DirHandle top;
    ASSERT_EQ(top.OpenRoot(tmp.Path()), 0);
    DirHandle child;
    EXPECT_NE(child.OpenChild(top, "alias"), 0);
    EXPECT_FALSE(child.IsOpen());
    ASSERT_EQ(child.OpenChild(top, "real"), 0);
    EXPECT_EQ(ListByName(child).count("inside.txt"), 1u);
    DirHandle notADir;
    EXPECT_EQ(notADir.OpenChild(child, "inside.txt"), ENOTDIR);
}

// The descriptor moves with the handle and is closed exactly once.
TEST(DirHandleTest, MoveHandsTheDescriptorOver)
{
    TempDir tmp;
    MakeDirs(tmp / "a");
    MakeDirs(tmp / "b");
    DirHandle a;
    ASSERT_EQ(a.OpenRoot(tmp / "a"), 0);
    const int fd = a.Fd();
    DirHandle moved(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(moved.Fd(), fd);

    DirHandle b;
    ASSERT_EQ(b.OpenRoot(tmp / "b"), 0);
    const int oldB = b.Fd();
    b = std::move(moved);
    EXPECT_EQ(b.Fd(), fd);
    // The descriptor b held before is closed, not leaked.
    EXPECT_EQ(::fcntl(oldB, F_GETFD), -1);
    b.Close();
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(DirHandleTest, ListsLargeFolderWhole)
{
    TempDir tmp;
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        WriteFile(tmp / ("big/f" + std::to_string(i)), "");
    DirHandle dir;
    ASSERT_EQ(dir.OpenRoot(tmp / "big"), 0);
    DirListing listing;
    ASSERT_EQ(dir.List(listing), 0);
    ASSERT_EQ(listing.Count(), static_cast<size_t>(kFiles));
    std::vector<std::string> names;
    for (const auto& [name, type] : Entries(listing)) {
        EXPECT_EQ(type, EntryKind::Regular);
        names.push_back(name);
    }
    std::vector<std::string> expected;
    for (int i = 0; i < kFiles; ++i)
        expected.push_back("f" + std::to_string(i));
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Listing again starts afresh.
    ASSERT_EQ(dir.List(listing), 0);
    EXPECT_EQ(listing.Count(), static_cast<size_t>(kFiles));
}
