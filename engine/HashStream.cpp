#include "HashStream.h"

#include "Hash.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kC1 = 0xCC9E2D51u, kC2 = 0x1B873593u;
inline uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
inline uint32_t Load32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
}
uint32_t Finish(uint32_t h, const unsigned char* tail, int tailLen, int64_t length)
{
    uint32_t k = 0;
    switch (tailLen) {
    case 3:
        k ^= static_cast<uint32_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= static_cast<uint32_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= kC1;
        k = Rotl(k, 15);
        k *= kC2;
        h ^= k;
    }
    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
const unsigned char* ZeroBlock()
{
    static const auto* zeros = new unsigned char[1 << 20]();
    return zeros;
}
} // namespace

THashStream::THashStream(int algorithm) : FMurmur(algorithm == kAlgoMurmur3) { }

void THashStream::MurmurWord(uint32_t k)
{
    k *= kC1;
    k = Rotl(k, 15);
    k *= kC2;
    FBlockHash ^= k;
    FBlockHash = Rotl(FBlockHash, 13);
    FBlockHash = FBlockHash * 5 + 0xE6546B64u;
}

void THashStream::EndBlock()
{
    FHash = Finish(FBlockHash, FTail, FTailLen, FBlockDone);
    FBlockHash = FHash;
    FBlockDone = 0;
    FTailLen = 0;
}

void THashStream::MurmurBytes(const unsigned char* p, size_t n)
{
    while (n > 0) {
        // A block is a whole number of words, so a partial word never crosses a block's end.
        const size_t room = static_cast<size_t>(kBlock - FBlockDone - FTailLen);
        size_t take = std::min(n, room);
        n -= take;
        if (FTailLen > 0) {
            while (take > 0 && FTailLen < 4) {
                FTail[FTailLen++] = *p++;
                --take;
            }
            if (FTailLen == 4) {
                MurmurWord(Load32(FTail));
                FTailLen = 0;
                FBlockDone += 4;
            }
        }
        const size_t words = take / 4;
        for (size_t i = 0; i < words; ++i, p += 4)
            MurmurWord(Load32(p));
        FBlockDone += static_cast<int64_t>(words * 4);
        for (size_t i = words * 4; i < take; ++i)
            FTail[FTailLen++] = *p++;
        if (FBlockDone == kBlock)
            EndBlock();
    }
}

void THashStream::Update(const void* data, size_t n)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (FMurmur) {
        MurmurBytes(p, n);
        return;
    }
    while (n > 0) {
        const size_t piece = std::min<size_t>(n, 1u << 30);
        FHash = Crc32Update(p, static_cast<int32_t>(piece), FHash);
        p += piece;
        n -= piece;
    }
}

void THashStream::UpdateZeros(int64_t n)
{
    while (n > 0) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(n, 1 << 20));
        Update(ZeroBlock(), piece);
        n -= static_cast<int64_t>(piece);
    }
}

uint32_t THashStream::Value() const
{
    if (!FMurmur)
        return FHash;
    // An unfinished block is finished as the plain pass finishes its last, shorter read; an
    // empty stream (or one that ended on a block boundary) is what the blocks so far gave.
    if (FBlockDone == 0 && FTailLen == 0)
        return FHash;
    return Finish(FBlockHash, FTail, FTailLen, FBlockDone + FTailLen);
}
