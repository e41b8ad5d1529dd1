#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The first file of a byte comparison, held in memory so that a run of candidates reads it
// once. A miss empties it but keeps a block that is large enough: within a run every anchor has
// the same size, and a fresh allocation per anchor costs page faults.
class TCompareCache {
public:
    // True when `name` is what the cache holds.
    bool Holds(const std::string& name) const { return FValid && FName == name; }
    bool Valid() const { return FValid; }
    const std::string& Name() const { return FName; }
    int64_t Size() const { return FSize; }
    bool HasBlock() const { return FBuffer != nullptr; }

    // Forgets the content and makes room for `size` bytes; returns where they go.
    unsigned char* Prepare(int64_t size);
    // The bytes just written to Prepare's block are the whole of `name`.
    void Fill(const std::string& name, int64_t size);
    const unsigned char* Data() const { return FBuffer.get(); }
    // Forgets the content; the block stays.
    void Invalidate();
    // Forgets everything, the block included.
    void Clear();

private:
    std::string FName;
    std::unique_ptr<unsigned char[]> FBuffer;
    int64_t FSize = 0;
    int64_t FCapacity = 0;
    bool FValid = false;
};
