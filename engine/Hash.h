#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// Algorithm index as chosen in the window: 1 is Murmur3-32, everything else CRC-32.
enum : int { kAlgoCrc32 = 0, kAlgoMurmur3 = 1 };
inline constexpr std::array<std::string_view, 2> HashAlgorithmNames = {"CRC32", "MURMUR3"};
inline constexpr std::array<std::string_view, 2> HashAlgorithmCaptions = {"CRC-32", "Murmur3-32"};

// Fills the four slicing tables once. Not guarded against two threads at once: the start-up
// self-check builds them before any scan thread exists.
void BuildCrc32Tables();

// Standard reflected CRC-32 (zlib's). Chains: feed each chunk with the previous result, 0 to
// start. A length of 0 or less returns crc unchanged. Uses the carry-less-multiply kernel when
// the self-check has approved it, the table method otherwise.
uint32_t Crc32Update(const void* data, int32_t length, uint32_t crc);

// The four-table method alone; the reference the fast kernel is checked against.
uint32_t Crc32UpdateTables(const void* data, int32_t length, uint32_t crc);

// True when the fast kernel is in use.
bool Crc32UsesFastKernel();

// Throws TwinsiftError with the exact failure text when the CRC-32 of "123456789" is wrong.
// Also checks the fast kernel against the tables and falls back to the tables on disagreement.
void Crc32SelfCheck();

// MurmurHash3, x86 32-bit variant, over one buffer.
uint32_t Murmur3Hash32(const void* data, int32_t length, uint32_t seed);

// Its two steps, for a hash fed in pieces: one little-endian word into the state, and the end
// (the 0 to 3 bytes left over and the length hashed).
inline uint32_t Murmur3MixWord(uint32_t h, uint32_t k)
{
    k *= 0xCC9E2D51u;
    k = (k << 15) | (k >> 17);
    k *= 0x1B873593u;
    h ^= k;
    h = (h << 13) | (h >> 19);
    return h * 5 + 0xE6546B64u;
}
uint32_t Murmur3Finish(uint32_t h, const unsigned char* tail, int tailLength, uint32_t length);
