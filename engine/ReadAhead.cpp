#include "ReadAhead.h"

#include "DupFinder.h"

void TReadAhead::Plan(std::vector<Item> items)
{
    FItems = std::move(items);
    FFiles.clear();
    FFiles.resize(FItems.size());
    FHead = FOpened = 0;
    FBytesAhead = 0;
    if (FEnabled)
        Refill();
}

void TReadAhead::DropBefore(size_t k)
{
    for (; FHead < k; ++FHead) {
        if (FHead < FOpened) {
            FFiles[FHead].Close();
            FBytesAhead -= FItems[FHead].Length;
        }
    }
    if (FOpened < FHead)
        FOpened = FHead;
}

void TReadAhead::Refill()
{
    while (FOpened < FItems.size() && FOpened - FHead < kFiles && (FOpened == FHead || FBytesAhead < kBytes)) {
        const Item& item = FItems[FOpened];
        uint32_t code = 0;
        // Only a whole big file is worth the kernel's sequential read-ahead; a quick or last
        // block is one read.
        const bool sequential = item.Length > static_cast<int64_t>(kQuickHashBytes);
        if (FFiles[FOpened].OpenIn(FFolders, item.Record->Folder(), item.Record->FileName(), code, sequential))
            FFiles[FOpened].WillNeed(item.Offset, item.Length);
        FBytesAhead += item.Length;
        ++FOpened;
    }
}

bool TReadAhead::Take(const TFileRecord& record, InputFile& file)
{
    if (!FEnabled)
        return false;
    size_t k = FHead;
    while (k < FItems.size() && FItems[k].Record != &record)
        ++k;
    if (k == FItems.size())
        return false;
    DropBefore(k);
    const bool opened = k < FOpened && FFiles[k].IsOpen();
    if (opened)
        file = std::move(FFiles[k]);
    DropBefore(k + 1);
    Refill();
    return opened;
}
