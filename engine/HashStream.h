#pragma once
#include <cstddef>
#include <cstdint>

// A file's full hash fed in pieces of any size. Murmur3-32 has always been chained over 4 MiB
// blocks (each block's result seeds the next), so the stream cuts the input at the same places
// whatever the reads look like: a file hashed in lockstep with others, or with its holes fed as
// zeros, gets the hash the plain block-by-block pass gives.
class THashStream {
public:
    static constexpr int64_t kBlock = 4194304;

    explicit THashStream(int algorithm = 0);
    void Update(const void* data, size_t n);
    // `n` zero bytes, without reading anything.
    void UpdateZeros(int64_t n);
    uint32_t Value() const;

private:
    bool FMurmur;
    uint32_t FHash = 0; // CRC so far, or the seed of the current Murmur block
    uint32_t FBlockHash = 0; // Murmur state within the current block
    int64_t FBlockDone = 0; // bytes of the current Murmur block hashed
    unsigned char FTail[4] = {};
    int FTailLen = 0;

    void MurmurBytes(const unsigned char* p, size_t n);
    void MurmurWord(uint32_t k);
    void EndBlock();
};
