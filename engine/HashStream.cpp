#include "HashStream.h"

#include "Hash.h"

#include <algorithm>
#include <cstring>

namespace {
inline uint32_t Load32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
        static_cast<uint32_t>(p[3]) << 24;
}
const unsigned char* ZeroBlock()
{
    static const auto* zeros = new unsigned char[1 << 20]();
    return zeros;
}
} // namespace

THashStream::THashStream(int algorithm) : FMurmur(algorithm == kAlgoMurmur3) { }

void THashStream::MurmurWord(uint32_t k) { FBlockHash = Murmur3MixWord(FBlockHash, k); }

void THashStream::EndBlock()
{
    FHash = Murmur3Finish(FBlockHash, FTail, FTailLen, static_cast<uint32_t>(FBlockDone));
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
    return Murmur3Finish(FBlockHash, FTail, FTailLen, static_cast<uint32_t>(FBlockDone + FTailLen));
}
