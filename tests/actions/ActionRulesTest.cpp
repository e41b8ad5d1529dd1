#include "ActionFixture.h"
#include "SessionFile.h"

// The rules every system keeps alike: a dry run, files edited after the scan, a group that only
// a hash put together, and one file under two names.
namespace {
using S = TActionStatus;

TEST_F(ActionTest, DryRunTouchesNothingButJudgesLaterFilesAsIfEarlierOnesWent)
{
    Put("d/a", "same");
    Put("d/b", "same");
    Scan({"d"});
    const auto out = Act({"d/a", "d/b"}, TActionKind::Delete, {}, {}, true);
    EXPECT_EQ(Statuses(out), (std::vector<S> {S::Done, S::NoCopyLeft}));
    EXPECT_TRUE(Exists("d/a"));
    EXPECT_TRUE(Exists("d/b"));
    EXPECT_EQ(Result->Groups().size(), 1u);
}

TEST_F(ActionTest, FilesChangedInPlaceAreNeverRemoved)
{
    Put("d/removed", "original");
    Put("d/kept", "original");
    Scan({"d"});
    // Edited in place: the same size and inode pass the old check; the times do not.
    OverwriteInPlace(P("d/removed"), "editedXX");
    EXPECT_EQ(Statuses(Act({"d/removed"})), std::vector<S> {S::Changed});
    EXPECT_TRUE(Exists("d/removed"));

    Put("d2/removed", "original");
    Put("d2/kept", "original");
    Scan({"d2"});
    OverwriteInPlace(P("d2/kept"), "editedXX");
    EXPECT_EQ(Statuses(Act({"d2/removed"})), std::vector<S> {S::NoCopyLeft});
    EXPECT_TRUE(Exists("d2/removed"));
}

// Two different files of one size and one CRC-32 are grouped by a trust-hash scan; the action
// reads both before removing and keeps them.
std::string CollidingTwin(const std::string& original, const std::string& prefix)
{
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    auto crc = [&](const std::string& s) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : s)
            c = (c >> 8) ^ table[(c ^ b) & 0xFF];
        return ~c;
    };
    // Work back from the wanted register through four bytes, then xor with where the prefix
    // leaves the register: those are the four bytes to append.
    uint32_t want = ~crc(original);
    for (int i = 0; i < 4; ++i) {
        uint32_t j = 0;
        while ((table[j] >> 24) != (want >> 24))
            ++j;
        want = ((want ^ table[j]) << 8) | j;
    }
    const uint32_t x = want ^ ~crc(prefix);
    std::string out = prefix;
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>((x >> (8 * k)) & 0xFF);
    return out;
}

TEST_F(ActionTest, ACrc32CollisionUnderTrustHashIsNeverDeleted)
{
    const std::string a = PatternBytes(1000, 1);
    const std::string b = CollidingTwin(a, PatternBytes(996, 2));
    ASSERT_NE(a, b);
    ASSERT_EQ(Crc32Update(a.data(), 1000, 0), Crc32Update(b.data(), 1000, 0));
    Put("d/a", a);
    Put("d/b", b);
    Scan({"d"}, true);
    ASSERT_EQ(Result->Groups().size(), 1u) << "the hash alone groups them";
    EXPECT_FALSE(Result->Groups()[0]->ByteConfirmed);
    const auto out = Act({"d/a", "d/b"});
    EXPECT_EQ(Statuses(out), (std::vector<S> {S::ContentDiffers, S::ContentDiffers}));
    EXPECT_EQ(out[0].Reason(), "content differs from the kept copy");
    EXPECT_EQ(ReadWholeFile(P("d/a")), a);
    EXPECT_EQ(ReadWholeFile(P("d/b")), b);
    // Real copies under trust-hash are compared and go.
    Put("t/x", a);
    Put("t/y", a);
    Scan({"t"}, true);
    EXPECT_EQ(Statuses(Act({"t/x"})), std::vector<S> {S::Done});
}

// A session listing one file twice under two spellings, with different volume fields, so the
// loader cannot tell: the live identity shows it is one file, and it stays. A doubled separator
// spells it again everywhere; on Windows, other letter case does too.
TEST_F(ActionTest, OneFileUnderTwoSpellingsIsNoCopyOfItself)
{
    Put("x/f", "only copy");
    Scan({"x"});
    const TFileRecord* rec = Record("x/f");
    ASSERT_NE(rec, nullptr);
    const std::string id = std::to_string(rec->FileIndexHigh) + "\t" + std::to_string(rec->FileIndexLow);
#ifdef _WIN32
    const std::string other = P("X") + "\\F";
#else
    const std::string other = P("x") + "//f";
#endif
    const std::string session = "TSDUPSESSION2\tCRC32\r\n1\r\n2\r\n" + P("x/f") + "\t9\t0\t0\t1\t" + id + "\t1\r\n" +
        other + "\t9\t0\t0\t2\t" + id + "\t1\r\n";
    Put("s.dupsession", session);
    TSessionLoadResult loaded = LoadSessionFile(P("s.dupsession"), {});
    ASSERT_TRUE(loaded.Finder);
    ASSERT_EQ(loaded.Finder->Groups().size(), 1u);
    TActionBatch batch(*loaded.Finder, TLockRule(), TActionKind::Delete);
    std::vector<TActionStatus> got;
    for (TFileRecord* r : std::vector<TFileRecord*>(loaded.Finder->Groups()[0]->Files))
        got.push_back(batch.Act(r).Status);
    EXPECT_EQ(got, (std::vector<S> {S::NoCopyLeft, S::NoCopyLeft}));
    EXPECT_EQ(ReadWholeFile(P("x/f")), "only copy");
}

} // namespace
