/*
 * Checks both hash functions against known vectors. CRC-32 runs through the fast kernel and
 * through the table version, and every split of the input shows that Crc32Update continues
 * correctly when fed its previous result. Murmur3 is checked across several seeds and tail
 * lengths. The name and caption tables are fixed at two entries in a set order.
 */
#include "Hash.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct CrcCase {
    std::string Data;
    uint32_t Expected;
};

void PrintTo(const CrcCase& c, std::ostream* os) { *os << c.Data.size() << " bytes"; }

class Crc32Vectors : public ::testing::TestWithParam<CrcCase> { };

TEST_P(Crc32Vectors, WholeAndEverySplitGiveTheStandardValue)
{
    Crc32SelfCheck();
    const auto& c = GetParam();
    const auto n = static_cast<int32_t>(c.Data.size());
    EXPECT_EQ(Crc32Update(c.Data.data(), n, 0), c.Expected);
    EXPECT_EQ(Crc32UpdateTables(c.Data.data(), n, 0), c.Expected);
    // Every split from 0 to n is tried, covering an empty head and an empty tail. Feeding the
    // first part's CRC as the start must give the whole input's CRC.
    for (int32_t split = 0; split <= n; ++split) {
        const uint32_t first = Crc32Update(c.Data.data(), split, 0);
        EXPECT_EQ(Crc32Update(c.Data.data() + split, n - split, first), c.Expected) << "split at " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Known, Crc32Vectors,
    ::testing::Values(CrcCase {"", 0}, CrcCase {"a", 0xE8B7BE43u}, CrcCase {"abc", 0x352441C2u},
        CrcCase {"123456789", 0xCBF43926u}, CrcCase {"The quick brown fox jumps over the lazy dog", 0x414FA339u}));

TEST(Crc32, NonPositiveLengthReturnsTheCrcUnchanged)
{
    const char data[] = "xyz";
    EXPECT_EQ(Crc32Update(data, 0, 0x1234u), 0x1234u);
    // Zero and negative lengths both return the incoming CRC untouched.
    EXPECT_EQ(Crc32Update(data, -5, 0x1234u), 0x1234u);
}

TEST(Crc32, FastKernelAgreesWithTablesOnLargeOddBuffers)
{
    Crc32SelfCheck();
    const std::string data = PatternBytes(1 << 20, 7);
    // Lengths around 64 KiB combined with offsets 1 and 3 give unaligned starts and odd tails.
    // Using len - off keeps every read inside the 1 MiB buffer.
    for (int32_t len : {1, 7, 63, 4096, 65535, 65536, 65537, 1 << 20})
        for (int off : {0, 1, 3})
            EXPECT_EQ(
                Crc32Update(data.data() + off, len - off, 99u), Crc32UpdateTables(data.data() + off, len - off, 99u))
                << len << "/" << off;
}

TEST(Crc32, SelfCheckPassesOnThisBuild) { EXPECT_NO_THROW(Crc32SelfCheck()); }

struct MurmurCase {
    std::string Data;
    uint32_t Seed;
    uint32_t Expected;
};

void PrintTo(const MurmurCase& c, std::ostream* os) { *os << c.Data.size() << " bytes, seed " << c.Seed; }

class Murmur3Vectors : public ::testing::TestWithParam<MurmurCase> { };

TEST_P(Murmur3Vectors, MatchesThePublishedValues)
{
    const auto& c = GetParam();
    EXPECT_EQ(Murmur3Hash32(c.Data.data(), static_cast<int32_t>(c.Data.size()), c.Seed), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Known, Murmur3Vectors,
    ::testing::Values(MurmurCase {"", 0, 0}, MurmurCase {"", 1, 0x514E28B7u}, MurmurCase {"", 0xFFFFFFFFu, 0x81F16F39u},
        MurmurCase {std::string(4, '\0'), 0, 0x2362F9DEu}, MurmurCase {"a", 0x9747B28Cu, 0x7FA09EA6u},
        MurmurCase {"aa", 0x9747B28Cu, 0x5D211726u}, MurmurCase {"aaa", 0x9747B28Cu, 0x283E0130u},
        MurmurCase {"aaaa", 0x9747B28Cu, 0x5A97808Au}, MurmurCase {"Hello, world!", 0x9747B28Cu, 0x24884CBAu},
        MurmurCase {"The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu}));

TEST(HashAlgorithms, IdentifierTableHasExactlyTwoEntriesInOrder)
{
    ASSERT_EQ(HashAlgorithmNames.size(), 2u);
    EXPECT_EQ(HashAlgorithmNames[0], "CRC32");
    EXPECT_EQ(HashAlgorithmNames[1], "MURMUR3");
    EXPECT_EQ(HashAlgorithmCaptions[0], "CRC-32");
    EXPECT_EQ(HashAlgorithmCaptions[1], "Murmur3-32");
}
} // namespace
