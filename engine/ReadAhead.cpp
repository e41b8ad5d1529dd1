#include "ReadAhead.h"

#include "DupFinder.h"

#include <algorithm>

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
    // Only near the head: a file the plan does not expect must not cost a walk through the plan.
    const size_t end = std::min(FItems.size(), FOpened + kFiles);
    size_t k = FHead;
    while (k < end && FItems[k].Record != &record)
        ++k;
    if (k == end)
        return false;
    DropBefore(k);
    const bool opened = k < FOpened && FFiles[k].IsOpen();
    if (opened)
        file = std::move(FFiles[k]);
    DropBefore(k + 1);
    Refill();
    return opened;
}
