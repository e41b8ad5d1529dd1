/*
 * Pins down HashFile. The quick hash covers the first min(size, 64 KiB) bytes. The full hash is
 * CRC-32 over everything or, for Murmur3, a chain over 4 MiB pieces where each piece is seeded
 * with the previous result. Failures report a code through the finder's events, and some of them
 * also cancel the finder. Crc and Mm compute the expected values directly from the test data.
 */
#include "EngineFixture.h"
#include "Hash.h"

namespace {
uint32_t Crc(const std::string& s) { return Crc32Update(s.data(), static_cast<int32_t>(s.size()), 0); }
uint32_t Mm(const std::string& s, uint32_t seed = 0)
{
    return Murmur3Hash32(s.data(), static_cast<int32_t>(s.size()), seed);
}

struct SizeCase {
    size_t Size;
    int Algorithm;
};

// Names a parameter in gtest output, e.g. "65537 bytes, algorithm 1".
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.Size << " bytes, algorithm " << c.Algorithm; }

class HashFileSizes : public EngineTest, public ::testing::WithParamInterface<SizeCase> { };

// Quick hash: the first min(size, 64 KiB) bytes. Full hash: CRC-32 of everything, or the
// Murmur3 chain over 4 MiB reads.
TEST_P(HashFileSizes, QuickAndFullHashesCoverTheRightBytes)
{
    const auto [size, algo] = GetParam();
    const std::string data = PatternBytes(size, static_cast<uint32_t>(size));
    Put("f", data);
    TDupFinder f(algo);
    uint32_t quick = 123, full = 456;
    ASSERT_TRUE(f.HashFile(P("f"), true, quick));
    ASSERT_TRUE(f.HashFile(P("f"), false, full));

    const std::string head = data.substr(0, std::min<size_t>(size, 65536));
    uint32_t expectFull;
    // Only kAlgoMurmur3 takes the chained branch; any other value, such as 7 in the case list, is
    // expected to give CRC-32.
    if (algo == kAlgoMurmur3) {
        expectFull = 0;
        // For 4194305 bytes this is two rounds: the second hashes one byte, seeded with the first
        // round's result.
        for (size_t off = 0; off < size; off += 4194304)
            expectFull = Mm(data.substr(off, 4194304), expectFull);
    } else {
        expectFull = Crc(data);
    }
    EXPECT_EQ(quick, algo == kAlgoMurmur3 ? (size ? Mm(head) : 0u) : Crc(head));
    EXPECT_EQ(full, expectFull);
    // At or under 64 KiB the head is the whole file, so both hashes must match.
    if (size <= 65536) {
        EXPECT_EQ(quick, full);
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, HashFileSizes,
    ::testing::Values(SizeCase {0, 0}, SizeCase {0, 1}, SizeCase {1, 0}, SizeCase {65536, 0}, SizeCase {65536, 1},
        SizeCase {65537, 0}, SizeCase {65537, 1}, SizeCase {4194304, 1}, SizeCase {4194305, 1},
        SizeCase {9 * 1048576 + 3, 0}, SizeCase {9 * 1048576 + 3, 1}, SizeCase {100, 7}));

TEST_F(EngineTest, MurmurChainDiffersFromOnePassAboveFourMebibytes)
{
    const std::string data = PatternBytes(4194305, 3);
    Put("big", data);
    TDupFinder f(kAlgoMurmur3);
    uint32_t full = 0;
    ASSERT_TRUE(f.HashFile(P("big"), false, full));
    EXPECT_EQ(full, Mm(data.substr(4194304), Mm(data.substr(0, 4194304))));
    EXPECT_NE(full, Mm(data));
}

TEST_F(EngineTest, VanishedFileReportsCodeTwoAndLeavesTheHashAlone)
{
    TDupFinder f(0);
    std::vector<std::string> status;
    RecordEvents(f, status);
    uint32_t h = 77;
    // A missing file fails with code 2, leaves h at its prior 77 and does not cancel the finder.
    EXPECT_FALSE(f.HashFile(P("gone"), true, h));
    EXPECT_EQ(h, 77u);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], "ERROR_IO:2|" + P("gone"));
    EXPECT_FALSE(f.Cancelled());
}

TEST_F(EngineTest, VanishedFolderReportsCodeThreeAndCancelsTheScan)
{
    TDupFinder f(0);
    std::vector<std::string> status;
    RecordEvents(f, status);
    uint32_t h = 0;
    // A missing folder fails with code 3 and, unlike a missing file, cancels the finder.
    EXPECT_FALSE(f.HashFile(P("nodir/file"), false, h));
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], "ERROR_IO:3|" + P("nodir/file"));
    EXPECT_TRUE(f.Cancelled());
}

TEST_F(EngineTest, FifoInPlaceOfAFileFailsWithoutBlocking)
{
    ASSERT_EQ(mkfifo(P("pipe").c_str(), 0644), 0);
    TDupFinder f(0);
    std::vector<std::string> status;
    RecordEvents(f, status);
    uint32_t h = 0;
    // The FIFO must fail with code 5 rather than block waiting for a writer.
    EXPECT_FALSE(f.HashFile(P("pipe"), true, h));
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], "ERROR_IO:5|" + P("pipe"));
}

TEST_F(EngineTest, CancelledFinderHashesNothing)
{
    Put("f", "data");
    TDupFinder f(0);
    f.Cancel();
    uint32_t h = 5;
    // Once cancelled, HashFile returns false even for a file that exists.
    EXPECT_FALSE(f.HashFile(P("f"), false, h));
}
} // namespace
