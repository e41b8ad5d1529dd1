#pragma once
#include <cstdint>
#include <vector>

#include "FileIo.h"
#include "FolderHandles.h"

struct TFileRecord;

// Opens the files the scan will read next, in its order, and asks the kernel to start reading
// the part that will be wanted, so that on a cold cache the disk works on several files while
// the scan hashes one. The scan then takes the file already open instead of opening it again.
// A bounded window: at most kFiles files and about kBytes bytes ahead. Only a hint: a file that
// cannot be opened ahead is simply opened (and its error reported) when the scan reaches it.
class TReadAhead {
public:
    static constexpr size_t kFiles = 32;
    static constexpr int64_t kBytes = 64 << 20;

    struct Item {
        const TFileRecord* Record;
        int64_t Offset;
        int64_t Length;
    };

    // Files are opened through `folders`, which must outlive this.
    TReadAhead(bool enabled, TFolderHandles& folders) : FEnabled(enabled), FFolders(folders) { }
    bool Enabled() const { return FEnabled; }
    // What comes next, replacing the previous plan (files opened for it are closed).
    void Plan(std::vector<Item> items);
    // The file of `record` if it was opened ahead; the planned items before it are dropped.
    bool Take(const TFileRecord& record, InputFile& file);
    void Clear() { Plan({}); }

private:
    bool FEnabled;
    TFolderHandles& FFolders;
    std::vector<Item> FItems;
    std::vector<InputFile> FFiles; // parallel to FItems, open for [FHead, FOpened)
    size_t FHead = 0;
    size_t FOpened = 0;
    int64_t FBytesAhead = 0;

    void Refill();
    void DropBefore(size_t k);
};
