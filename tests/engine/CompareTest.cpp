/*
 * Exercises TDupFinder::CompareFiles on files made through the fixture's Put and P. It checks
 * results, bytes read as counted by Progress, error events, cancellation and the compare cache.
 * The tests show the first file is cached and reused while later comparisons name the same first
 * file, up to 128 MiB. Larger files are compared by streaming. MakeSparse builds the large files
 * with one real byte at the end.
 */
#include "EngineFixture.h"

#ifdef _WIN32
#include "WidePath.h"

#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace {
// size must be at least 1; only the last byte is written, and everything before it reads back as
// zeros.
void MakeSparse(const std::string& path, int64_t size, char lastByte)
{
#ifdef _WIN32
    const HANDLE h = CreateFileW(LongWidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    // For a size of 134217728 the byte goes at offset 134217727, which makes the file exactly that
    // long.
    at.QuadPart = size - 1;
    DWORD put = 0;
    EXPECT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ::WriteFile(h, &lastByte, 1, &put, nullptr));
    CloseHandle(h);
    ASSERT_EQ(put, 1u);
#else
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The file is first set to size - 1 bytes, then the one-byte write at size - 1 extends it to
    // size.
    ASSERT_EQ(ftruncate(fd, size - 1), 0);
    ASSERT_EQ(pwrite(fd, &lastByte, 1, size - 1), 1);
    close(fd);
#endif
}

TEST_F(EngineTest, AnchorIsReadOnceForSeveralCandidates)
{
    const std::string data = PatternBytes(100000, 4);
    for (const char* n : {"a", "b", "c", "d"})
        Put(n, data);
    TDupFinder f(0);
    EXPECT_TRUE(f.CompareFiles(P("a"), P("b")));
    EXPECT_TRUE(f.CompareFiles(P("a"), P("c")));
    EXPECT_TRUE(f.CompareFiles(P("a"), P("d")));
    // One read of the anchor, one of each candidate.
    EXPECT_EQ(f.Progress().TotalBytesRead(), 4 * 100000);
    EXPECT_TRUE(f.CompareCache().Valid());
    EXPECT_EQ(f.CompareCache().Name(), P("a"));
}

TEST_F(EngineTest, ComparisonOutcomes)
{
    const std::string data = PatternBytes(70000, 8);
    std::string lastDiffers = data;
    lastDiffers.back() ^= 1;
    Put("a", data);
    Put("same", data);
    Put("last", lastDiffers);
    // shorter is 69999 bytes against 70000.
    Put("shorter", data.substr(0, 69999));
    Put("e1", "");
    Put("e2", "");
    TDupFinder f(0);
    EXPECT_TRUE(f.CompareFiles(P("a"), P("same")));
    EXPECT_FALSE(f.CompareFiles(P("a"), P("last")));
    const int64_t before = f.Progress().TotalBytesRead();
    EXPECT_FALSE(f.CompareFiles(P("a"), P("shorter")));
    EXPECT_EQ(f.Progress().TotalBytesRead(), before) << "a different size is rejected without reading";
    // Two empty files compare equal.
    EXPECT_TRUE(f.CompareFiles(P("e1"), P("e2")));
}

TEST_F(EngineTest, UnopenableSecondFileKeepsTheFirstCached)
{
    Put("a", "abc");
    TDupFinder f(0);
    std::vector<std::string> status;
    RecordEvents(f, status);
    EXPECT_FALSE(f.CompareFiles(P("a"), P("missing")));
    EXPECT_EQ(status, (std::vector<std::string> {"ERROR_IO:2|" + P("missing")}));
    // A failure on the second file leaves a still cached.
    EXPECT_TRUE(f.CompareCache().Valid());
    EXPECT_FALSE(f.CompareFiles(P("missing"), P("a")));
    // A failure on the first file leaves the cache empty.
    EXPECT_FALSE(f.CompareCache().Valid());
    EXPECT_EQ(status.back(), "ERROR_IO:2|" + P("missing"));
}

TEST_F(EngineTest, CancelledComparisonLeavesTheCacheEmpty)
{
    Put("a", "abc");
    Put("b", "abc");
    TDupFinder f(0);
    // Cancelling before the call makes it fail and cache nothing.
    f.Cancel();
    EXPECT_FALSE(f.CompareFiles(P("a"), P("b")));
    EXPECT_FALSE(f.CompareCache().Valid());
    EXPECT_FALSE(f.CompareCache().HasBlock());
}

// Sparse files keep the 128 MiB cases cheap on disk.
TEST_F(EngineTest, CacheLimitIsExactlyOneHundredTwentyEightMebibytes)
{
    // 128 × 1024 × 1024 bytes.
    const int64_t limit = 134217728;
    MakeSparse(P("at1"), limit, 'x');
    MakeSparse(P("at2"), limit, 'x');
    MakeSparse(P("over1"), limit + 1, 'x');
    MakeSparse(P("over2"), limit + 1, 'x');
    MakeSparse(P("over3"), limit + 1, 'y');
    TDupFinder f(0);
    EXPECT_TRUE(f.CompareFiles(P("at1"), P("at2")));
    EXPECT_TRUE(f.CompareCache().Valid());
    // A file exactly at the limit is still cached in full.
    EXPECT_EQ(f.CompareCache().Size(), limit);
    EXPECT_TRUE(f.CompareFiles(P("over1"), P("over2")));
    EXPECT_FALSE(f.CompareCache().Valid()) << "a file above the limit is streamed, not cached";
    // The files differ only in their last byte, so streaming has to read to the end to tell them
    // apart.
    EXPECT_FALSE(f.CompareFiles(P("over1"), P("over3")));
}

TEST_F(EngineTest, StreamedFirstFileAgainstShorterSecondIsDifferent)
{
    // big is 134217734 bytes, above the limit, so it is streamed; small is 5 bytes shorter, so the
    // comparison fails.
    MakeSparse(P("big"), 134217729 + 5, 'z');
    MakeSparse(P("small"), 134217729, 'z');
    TDupFinder f(0);
    EXPECT_FALSE(f.CompareFiles(P("big"), P("small")));
}
} // namespace
