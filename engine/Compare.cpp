/*
 * Byte-compares two files, holding the first in TCompareCache so that a run of candidates against
 * one anchor reads it only once. A first file above kCompareCacheLimit is instead read side by
 * side with the second through CompareStreams. Prepare, the read loop and Fill must come in that
 * order: Fill marks the cache valid only after the whole file was read and its length found
 * unchanged. A failed open, a short read, a size mismatch or a cancellation all return false, so
 * false also covers "could not compare".
 */
#include "DupFinder.h"
#include "FileIo.h"

#include <algorithm>
#include <cstring>

unsigned char* TCompareCache::Prepare(int64_t size)
{
    Invalidate();
    // A block of at least `size` bytes is reused; the first reset frees the old block before the
    // new allocation, so both are never held at once.
    if (!FBuffer || FCapacity < size) {
        FBuffer.reset();
        FBuffer.reset(new unsigned char[static_cast<size_t>(size)]);
        FCapacity = size;
    }
    return FBuffer.get();
}

void TCompareCache::Fill(const std::string& name, int64_t size)
{
    FName = name;
    FSize = size;
    // Must follow a complete read into Prepare's block; only from here on does Holds report a hit.
    FValid = true;
}

void TCompareCache::Invalidate()
{
    FValid = false;
    FName.clear();
    FSize = 0;
}

void TCompareCache::Clear()
{
    Invalidate();
    FBuffer.reset();
    FCapacity = 0;
}

void TDupFinder::ClearCompareCache() { FCache.Clear(); }

bool TDupFinder::CompareFiles(const std::string& path1, const std::string& path2)
{
    return CompareRecords(path1, path2, nullptr, nullptr);
}

bool TDupFinder::CompareRecords(
    const std::string& path1, const std::string& path2, const TFileRecord* rec1, const TFileRecord* rec2)
{
    FProgress.ReportCurrentFile("Comparing: ", path1);
    const std::string& long1 = ToLongPath(path1);
    const std::string& long2 = ToLongPath(path2);

    // A miss reads path1 whole into the cache; a hit goes straight to reading path2.
    if (!FCache.Holds(long1)) {
        // Emptied before the open, so a failed open leaves no earlier file marked valid.
        FCache.Invalidate();
        InputFile file1;
        uint32_t code = 0;
        if (!file1.Open(long1, code)) {
            ReportOpenError(code, path1, rec1);
            return false;
        }
        const int64_t size = file1.Size();
        if (size > kCompareCacheLimit)
            return CompareStreams(file1, path2, rec2);
        if (size < 0)
            return false;
        unsigned char* block = FCache.Prepare(size);
        int64_t offset = 0;
        while (offset < size) {
            if (Cancelled()) {
                file1.Close();
                ClearCompareCache();
                return false;
            }
            const size_t want = static_cast<size_t>(std::min<int64_t>(kReadBufferSize, size - offset));
            const size_t got = file1.Read(block + offset, want);
            // A zero read ends the loop early; the offset check below then rejects the file.
            if (got == 0)
                break;
            offset += static_cast<int64_t>(got);
            FProgress.CountRead(static_cast<int64_t>(got));
        }
        // A file that shrank or grew since its size was read is not cached: compare nothing.
        unsigned char probe;
        const bool grew = offset == size && file1.Read(&probe, 1) != 0;
        file1.Close();
        if (offset != size || grew) {
            ClearCompareCache();
            return false;
        }
        FCache.Fill(long1, size);
    }

    InputFile file2;
    uint32_t code = 0;
    if (!file2.Open(long2, code)) {
        ReportOpenError(code, path2, rec2);
        return false;
    }
    const int64_t size2 = file2.Size();
    const int64_t cached = FCache.Size();
    // Lengths that differ cannot match, so file2 is not read at all.
    if (size2 != cached)
        return false;
    int64_t done = 0;
    unsigned char* buf = FBuffer2.get();
    for (;;) {
        if (Cancelled())
            return false;
        const size_t got = file2.Read(buf, kReadBufferSize);
        // Equal only if file2 delivered exactly the cached length, so a file2 that shrank after
        // its size was read returns false.
        if (got == 0)
            return done == cached;
        // A file2 that grew past the cached length fails here, before memcmp would read beyond the
        // cached bytes.
        if (done + static_cast<int64_t>(got) > cached)
            return false;
        if (std::memcmp(buf, FCache.Data() + done, got) != 0)
            return false;
        done += static_cast<int64_t>(got);
        FProgress.AccountBytes(static_cast<int64_t>(got));
        FProgress.ReportFileProgress(done, size2);
    }
}

bool TDupFinder::CompareStreams(InputFile& file1, const std::string& path2, const TFileRecord* rec2)
{
    InputFile file2;
    uint32_t code = 0;
    // file1 is closed here as well, because the caller returns at once.
    if (!file2.Open(ToLongPath(path2), code)) {
        file1.Close();
        ReportOpenError(code, path2, rec2);
        return false;
    }
    const int64_t size1 = file1.Size();
    int64_t done = 0;
    unsigned char* b1 = FBuffer1.get();
    unsigned char* b2 = FBuffer2.get();
    for (;;) {
        if (Cancelled())
            return false;
        const size_t n1 = file1.Read(b1, kReadBufferSize);
        const size_t n2 = file2.Read(b2, kReadBufferSize);
        // Sizes are never compared up front: chunks of unequal length end the comparison as
        // unequal.
        if (n1 != n2)
            return false;
        // Both files ended on the same read after every chunk matched.
        if (n1 == 0)
            return true;
        if (std::memcmp(b1, b2, n1) != 0)
            return false;
        done += static_cast<int64_t>(n1);
        FProgress.AccountBytes(static_cast<int64_t>(n1));
        FProgress.ReportFileProgress(done, size1);
    }
}
