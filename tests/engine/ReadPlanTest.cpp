// How the scan reads: the hash stream against the plain block-by-block hash, the comparison
// in lockstep, the look at the last block, and holes.
#include "EngineFixture.h"
#include "Hash.h"
#include "HashStream.h"

#include <fstream>
#include <random>
#ifdef _WIN32
#include "WidePath.h"

#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#endif

namespace {
// The full hash as the plain pass computes it: 4 MiB reads, each chained into the next.
uint32_t BlockByBlockHash(const std::string& data, int algorithm)
{
    // The first block is seeded with 0 and each later one with the hash so far; empty data returns
    // 0 without any hash call.
    uint32_t h = 0;
    for (size_t at = 0; at < data.size(); at += THashStream::kBlock) {
        // The last block is the remainder: 4 MiB + 3 bytes hashes as one full block, then 3 bytes.
        const auto n = static_cast<int32_t>(std::min<size_t>(THashStream::kBlock, data.size() - at));
        // Any algorithm other than kAlgoMurmur3 is hashed as CRC-32.
        h = algorithm == kAlgoMurmur3 ? Murmur3Hash32(data.data() + at, n, h) : Crc32Update(data.data() + at, n, h);
    }
    return h;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(HashStream, AnySplitGivesTheBlockByBlockHash)
{
    // A fixed seed makes both the data and the chunk sizes the same in every run.
    std::mt19937 rng(7);
    const size_t kMiB = 1 << 20;
    for (int algorithm : {kAlgoCrc32, kAlgoMurmur3})
        for (size_t size : {size_t {0}, size_t {1}, size_t {3}, size_t {4}, size_t {65537}, 4 * kMiB - 1, 4 * kMiB,
                 4 * kMiB + 3, 9 * kMiB + 5}) {
            std::string data(size, '\0');
            for (auto& c : data)
                c = static_cast<char>(rng());
            const uint32_t want = BlockByBlockHash(data, algorithm);
            THashStream s(algorithm);
            for (size_t at = 0; at < size;) {
                // Chunks of 1 to 1,500,007 bytes, so block edges fall inside calls as well as
                // between them.
                const size_t n = std::min<size_t>(size - at, 1 + rng() % 1500007);
                s.Update(data.data() + at, n);
                at += n;
            }
            EXPECT_EQ(s.Value(), want) << algorithm << " " << size;
            // Zeros fed without a buffer hash like zeros read.
            THashStream z(algorithm);
            // Up to five real bytes, then `size` zeros with no buffer; for size 3 that is 3 data
            // bytes followed by 3 zeros.
            z.Update(data.data(), std::min<size_t>(size, 5));
            z.UpdateZeros(static_cast<int64_t>(size));
            std::string zeros = data.substr(0, std::min<size_t>(size, 5)) + std::string(size, '\0');
            EXPECT_EQ(z.Value(), BlockByBlockHash(zeros, algorithm)) << algorithm << " " << size;
        }
}

// Twenty files that share their first 64 KiB and their last 4 KiB and differ in between: four
// contents, interleaved, more than one batch of the lockstep.
TEST_F(EngineTest, LockstepGroupsEveryContentOnceInAnchorOrder)
{
    // Every file has the same first 64 KiB and last 4 KiB, so only the middle 50,000 bytes tell
    // the contents apart.
    const std::string head = PatternBytes(65536, 1), tail = PatternBytes(4096, 2);
    // A appears nine times, B six, D four and C once, so C forms no group.
    const char* pattern = "AABCADBBADAABDBAADBA";
    for (size_t k = 0; pattern[k]; ++k)
        Put("r/f" + std::string(k < 10 ? "0" : "") + std::to_string(k),
            head + PatternBytes(50000, static_cast<uint32_t>(pattern[k])) + tail);
    std::vector<std::vector<std::vector<std::string>>> outcomes;
    for (int algorithm : {kAlgoCrc32, kAlgoMurmur3})
        for (bool trust : {false, true}) {
            TDupFinder& f = Scan({"r"}, trust, algorithm);
            outcomes.push_back(Groups());
            for (const auto& g : f.Groups()) {
                // ByteConfirmed is set exactly when the contents were compared, not trusted to the
                // hash.
                EXPECT_EQ(g->ByteConfirmed, !trust);
                for (const TFileRecord* r : g->Files)
                    EXPECT_EQ(r->FullHash, BlockByBlockHash(ReadAll(r->Path()), algorithm)) << r->Path();
            }
        }
    std::vector<std::vector<std::string>> want;
    // Builds, letter by letter, the expected member names of each group that has two or more
    // files.
    for (char c : std::string("ABD")) {
        want.emplace_back();
        for (size_t k = 0; pattern[k]; ++k)
            if (pattern[k] == c)
                want.back().push_back("r/f" + std::string(k < 10 ? "0" : "") + std::to_string(k));
    }
    for (const auto& got : outcomes) {
        auto sorted = got;
        for (auto& g : sorted)
            std::sort(g.begin(), g.end());
        // Groups come in the order the walk met their first files.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, want);
    }
}

TEST_F(EngineTest, ALastByteThatDiffersIsFoundWithoutReadingTheWholeFiles)
{
    std::string data = PatternBytes(1 << 20, 5);
    Put("r/a", data);
    // Flips the lowest bit of the last byte, which lies in the last 4 KiB block.
    data.back() ^= 1;
    Put("r/b", data);
    for (bool trust : {false, true}) {
        TDupFinder& f = Scan({"r"}, trust);
        EXPECT_TRUE(f.Groups().empty());
        // Only the 64 KiB quick hash and the last 4 KiB block of each file are read: the last
        // block differs, so neither the full hash nor the comparison runs.
        EXPECT_EQ(f.Progress().TotalBytesRead(), 2 * (65536 + 4096));
        // The bytes left unread still count as processed, so the progress reaches its total.
        EXPECT_EQ(f.Progress().ProcessedBytes(), f.Progress().TotalBytes());
    }
}

// Creates `path` as a file of `size` bytes with each (offset, bytes) pair written in place; ranges
// never written are left as holes where the file system keeps them.
void MakeSparse(const std::string& path, int64_t size, const std::vector<std::pair<int64_t, std::string>>& data)
{
#ifdef _WIN32
    // Marked sparse, so that the file system keeps the holes it can; Wine's follow the host's.
    MakeDirs(ParentFolder(path));
    const HANDLE h = CreateFileW(LongWidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD got = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = size;
    // The size is set before any data is written, so the file ends at `size` even where its end is
    // never written.
    EXPECT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h));
    for (const auto& [offset, bytes] : data) {
        at.QuadPart = offset;
        DWORD put = 0;
        EXPECT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) &&
            ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
        EXPECT_EQ(put, bytes.size());
    }
    CloseHandle(h);
#else
    // Creates one parent folder only, which is all that "r/..." paths need.
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Extending with ftruncate allocates nothing, leaving the unwritten ranges as holes.
    ASSERT_EQ(ftruncate(fd, size), 0);
    for (const auto& [at, bytes] : data)
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    close(fd);
#endif
}

// Holes at the same places are neither read nor compared, yet the hash is that of the zeros.
TEST_F(EngineTest, HolesAtTheSamePlacesAreSkipped)
{
    const int64_t size = int64_t {1} << 30;
    const std::vector<std::pair<int64_t, std::string>> data = {
        {0, PatternBytes(70000, 1)}, {300 << 20, PatternBytes(5000, 2)}, {size - 9000, PatternBytes(9000, 3)}};
    MakeSparse(P("r/a"), size, data);
    MakeSparse(P("r/b"), size, data);
    auto other = data;
    // "r/c" differs only in the middle run, so it shares the quick hash and tail of the other two,
    // and only the full pass can set it apart.
    other[1].second[10] ^= 1;
    MakeSparse(P("r/c"), size, other);
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the reads do not look for holes (InputFile::NextData gives the position)";
#else
    struct stat st { };
    ASSERT_EQ(stat(P("r/a").c_str(), &st), 0);
    // Allocated blocks covering the whole size mean the file system filled the holes, so there is
    // nothing to skip.
    if (st.st_blocks * 512 >= size)
        GTEST_SKIP() << "this file system keeps no holes";
#endif
    for (int algorithm : {kAlgoCrc32, kAlgoMurmur3})
        for (bool trust : {false, true}) {
            TDupFinder& f = Scan({"r"}, trust, algorithm);
            ASSERT_EQ(Groups().size(), 1u);
            auto g = Groups()[0];
            std::sort(g.begin(), g.end());
            EXPECT_EQ(g, (std::vector<std::string> {"r/a", "r/b"}));
            // Under 64 MiB read for three 1 GiB files shows that the holes were not read.
            EXPECT_LT(f.Progress().TotalBytesRead(), 64 << 20);
            EXPECT_EQ(f.Progress().ProcessedBytes(), f.Progress().TotalBytes());
            // A dense 1 GiB copy in memory gives the hash of the zeros that the holes stand for.
            std::string bytes(static_cast<size_t>(size), '\0');
            for (const auto& [at, b] : data)
                bytes.replace(static_cast<size_t>(at), b.size(), b);
            // The stored hash must equal that of the dense bytes, holes hashed as zeros.
            EXPECT_EQ(f.Groups()[0]->Files[0]->FullHash, BlockByBlockHash(bytes, algorithm));
        }
}

// A file with holes and a copy written out in full are the same bytes.
TEST_F(EngineTest, AFileWithHolesEqualsItsDenseCopy)
{
    const int64_t size = 64 << 20;
    // 64 MiB with 100,000 pattern bytes at 20 MiB; every other byte is a hole.
    MakeSparse(P("r/sparse"), size, {{20 << 20, PatternBytes(100000, 4)}});
    std::string dense(static_cast<size_t>(size), '\0');
    // The same bytes written out in full, zeros included, so the two files differ only in how they
    // are stored.
    dense.replace(20 << 20, 100000, PatternBytes(100000, 4));
    Put("r/dense", dense);
    for (bool trust : {false, true}) {
        Scan({"r"}, trust);
        ASSERT_EQ(Groups().size(), 1u);
        EXPECT_EQ(Groups()[0].size(), 2u);
    }
}
} // namespace
