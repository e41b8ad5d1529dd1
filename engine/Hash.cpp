/*
 * Computes CRC-32 with four lookup tables or, in builds with ISA-L, with that library's kernel
 * once a start-up self-check has approved it, and computes Murmur3-32. Crc32Update picks the
 * kernel on each call from an atomic flag that only Crc32SelfCheck sets, so the tables are used
 * until the check has run. The tables are built on the first CRC call. Murmur3Hash32 uses the same
 * word step and finishing step that a hash fed in pieces uses, so the two give one result for the
 * same bytes.
 */
#include "Hash.h"

#include "Errors.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#ifdef TS_HAVE_ISAL
#include <isa-l/crc.h>
#endif

namespace {
// T0 holds the CRC of each single byte; T1, T2 and T3 hold that of a byte followed by one, two or
// three zero bytes, so one lookup in each handles a four-byte word.
uint32_t T0[256], T1[256], T2[256], T3[256];
bool gTablesBuilt = false;
// Set by the self-check once the fast kernel has given the same answers as the tables.
std::atomic<bool> gFastApproved {false};

// Reads four bytes with the first byte in the low bits whatever the host's byte order, which both
// the CRC word step and Murmur expect; memcpy allows any alignment.
inline uint32_t LoadLE32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t FastCrc(const void* data, int32_t length, uint32_t crc)
{
#ifdef TS_HAVE_ISAL
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), static_cast<uint64_t>(length));
#else
    return Crc32UpdateTables(data, length, crc);
#endif
}
} // namespace

void BuildCrc32Tables()
{
    if (gTablesBuilt)
        return;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        T0[i] = c;
    }
    // Each entry is the previous table's entry taken one zero byte further: its low byte is looked
    // up in T0 and the rest is shifted down by eight bits.
    for (uint32_t i = 0; i < 256; ++i) {
        T1[i] = T0[T0[i] & 0xFF] ^ (T0[i] >> 8);
        T2[i] = T0[T1[i] & 0xFF] ^ (T1[i] >> 8);
        T3[i] = T0[T2[i] & 0xFF] ^ (T2[i] >> 8);
    }
    gTablesBuilt = true;
}

uint32_t Crc32UpdateTables(const void* data, int32_t length, uint32_t crc)
{
    BuildCrc32Tables();
    if (length <= 0)
        return crc;
    const auto* p = static_cast<const unsigned char*>(data);
    // Inverting before and after lets a chain feed each result straight back: a crc of 0 starts
    // the register at all ones.
    uint32_t c = ~crc;
    const int32_t words = length / 4;
    for (int32_t i = 0; i < words; ++i, p += 4) {
        c ^= LoadLE32(p);
        // After the word is XORed in, its lowest byte still has three bytes to pass through, so it
        // uses T3; the highest byte has none left and uses T0.
        c = T3[c & 0xFF] ^ T2[(c >> 8) & 0xFF] ^ T1[(c >> 16) & 0xFF] ^ T0[c >> 24];
    }
    // The 0 to 3 leftover bytes are taken one at a time; for example, a length of 11 gives 2 words
    // and then 3 bytes.
    for (int32_t i = 0; i < (length & 3); ++i)
        c = T0[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t Crc32Update(const void* data, int32_t length, uint32_t crc)
{
    BuildCrc32Tables();
    if (length <= 0)
        return crc;
    if (gFastApproved.load(std::memory_order_relaxed))
        return FastCrc(data, length, crc);
    return Crc32UpdateTables(data, length, crc);
}

bool Crc32UsesFastKernel()
{
#ifdef TS_HAVE_ISAL
    return gFastApproved.load();
#else
    return false;
#endif
}

void Crc32SelfCheck()
{
#ifdef TS_HAVE_ISAL
    // Approve the fast kernel only if it agrees with the tables on odd lengths, odd alignments
    // and a chained pair of calls.
    unsigned char probe[4099];
    // 4099 is the longest probe, 4097, plus the largest offset, 2, so every probe stays inside the
    // array.
    for (size_t i = 0; i < sizeof probe; ++i)
        probe[i] = static_cast<unsigned char>(i * 131u + 7u);
    bool same = true;
    for (int32_t len : {1, 3, 4, 15, 64, 255, 1024, 4097})
        for (int off : {0, 1, 2})
            if (FastCrc(probe + off, len, 0x12345678u) != Crc32UpdateTables(probe + off, len, 0x12345678u))
                same = false;
    // The flag is stored even when false, so the known-answer test below checks whichever path
    // Crc32Update will then take.
    gFastApproved.store(same);
#endif
    static const char kCheck[] = "123456789";
    const uint32_t got = Crc32Update(kCheck, 9, 0);
    const uint32_t expected = 0xCBF43926u;
    if (got == expected)
        return;
    char msg[256];
    std::snprintf(msg, sizeof msg,
        "CRC-32 self-check FAILED: got %.8X, expected %.8X. This build's hashes will NOT match "
        "other tools' CRC-32 output - please report this.",
        got, expected);
    throw TwinsiftError(msg);
}

uint32_t Murmur3Hash32(const void* data, int32_t length, uint32_t seed)
{
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t h = seed;
    // A negative length counts as 0, which leaves only the finishing step applied to the seed.
    const int32_t len = length > 0 ? length : 0;
    const int32_t words = len / 4;
    for (int32_t i = 0; i < words; ++i, p += 4)
        h = Murmur3MixWord(h, LoadLE32(p));
    return Murmur3Finish(h, p, len & 3, static_cast<uint32_t>(len));
}

uint32_t Murmur3Finish(uint32_t h, const unsigned char* tail, int tailLength, uint32_t length)
{
    uint32_t k = 0;
    // The cases fall through to gather the leftover bytes little-endian: with 3 left, the third
    // byte lands in bits 16 to 23.
    switch (tailLength) {
    case 3:
        k ^= static_cast<uint32_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= static_cast<uint32_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= 0xCC9E2D51u;
        k = Rotl32(k, 15);
        k *= 0x1B873593u;
        h ^= k;
    }
    // The length keeps trailing zero bytes apart: a single zero byte gives k = 0 and leaves h
    // unchanged, so only the length of 1 versus 0 separates it from an empty input.
    h ^= length;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
