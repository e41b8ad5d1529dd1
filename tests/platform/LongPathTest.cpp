#include "LongPath.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A chain of folders below `base` whose full path is longer than `length`, made relative to
// descriptors (the kernel refuses such a path in one piece). Returns the deepest folder's path.
std::string MakeDeepFolder(const std::string& base, size_t length)
{
    std::string path = base;
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name(200, 'd');
    while (path.size() <= length) {
        EXPECT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += "/" + name;
    }
    ::close(fd);
    return path;
}

void WriteLong(const std::string& path, const std::string& data)
{
    const int fd = OpenLongPath(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
}

// A temporary folder that may hold trees deeper than a path can name; rm walks them by
// descriptor.
struct DeepTempDir : TempDir {
    ~DeepTempDir() { RunShell("rm -rf '" + Path() + "'"); }
};
} // namespace

// A path of any length reads, writes and stats like a short one.
TEST(LongPathTest, OpensAndStatsPathsBeyondTheKernelLimit)
{
    DeepTempDir tmp;
    const std::string deep = MakeDeepFolder(tmp.Path(), 2 * PATH_MAX);
    ASSERT_GT(deep.size(), static_cast<size_t>(2 * PATH_MAX));
    const std::string file = deep + "/f.txt";

    const int w = OpenLongPath(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(w, 0) << std::strerror(errno);
    ASSERT_EQ(::write(w, "hello", 5), 5);
    ::close(w);

    struct stat st { };
    ASSERT_EQ(StatLongPath(file, st, false), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 5);
    ASSERT_EQ(StatLongPath(deep, st, true), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    const int r = OpenLongPath(file, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(r, 0);
    char buf[8] = {};
    EXPECT_EQ(::read(r, buf, sizeof buf), 5);
    ::close(r);
    EXPECT_STREQ(buf, "hello");

    std::string name;
    const int parent = OpenParentLongPath(file, name);
    ASSERT_GE(parent, 0);
    EXPECT_EQ(name, "f.txt");
    EXPECT_EQ(::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
    ::close(parent);

    errno = 0;
    EXPECT_EQ(OpenLongPath(deep + "/missing", O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(StatLongPath(deep + "/missing/x", st, true), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A final link is followed or not as asked, in short and long paths alike.
TEST(LongPathTest, FinalLinkFollowedOnlyWhenAsked)
{
    DeepTempDir tmp;
    for (const std::string& folder : {tmp.Path(), MakeDeepFolder(tmp.Path(), PATH_MAX + 100)}) {
        WriteLong(folder + "/target", "abc");
        std::string name;
        const int dir = OpenParentLongPath(folder + "/link", name);
        ASSERT_GE(dir, 0);
        ASSERT_EQ(::symlinkat("target", dir, name.c_str()), 0);
        ::close(dir);
        struct stat st { };
        ASSERT_EQ(StatLongPath(folder + "/link", st, false), 0) << folder.size();
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(StatLongPath(folder + "/link", st, true), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 3);
    }
}

// A name longer than any file system allows cannot be split into pieces.
TEST(LongPathTest, OneOverlongNameFails)
{
    const std::string path = "/tmp/" + std::string(PATH_MAX + 10, 'n');
    errno = 0;
    EXPECT_EQ(OpenLongPath(path, O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}
