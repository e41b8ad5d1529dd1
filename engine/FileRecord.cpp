/*
 * Builds file records and the folder blocks they share: a folder's text sits right after a counted
 * header in one allocation, and a record's name sits right after the record's own fields. Intern
 * makes records built from full paths share one block per folder text, as the records of a scan
 * do. Path, PathInto and HasPath rebuild or test the full path from folder and name, so no whole
 * path is ever stored. Records come only from Make and are freed by the record's own operator
 * delete.
 */
#include "FileRecord.h"

#include "PathText.h"

#include <new>

// Every mapped file pays for each byte here, and the name follows in the same allocation.
static_assert(sizeof(void*) != 8 || sizeof(TFileRecord) == 56, "a record grew");

// An empty text keeps the null block, so the empty folder allocates nothing and Text() gives an
// empty view.
TFolderRef::TFolderRef(std::string_view text)
{
    if (text.empty())
        return;
    void* mem = ::operator new(sizeof(Block) + text.size());
    // The count starts at 1 for this reference, and the text is copied just past the header, where
    // Text() reads it.
    FBlock = new (mem) Block {{1}, text.size()};
    std::memcpy(reinterpret_cast<char*>(FBlock + 1), text.data(), text.size());
}

void TFolderRef::Release() noexcept
{
    // Only the reference that takes the count from 1 to 0 frees the block; acq_rel orders every
    // other thread's earlier use of the text before the free.
    if (FBlock && FBlock->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        FBlock->~Block();
        ::operator delete(FBlock);
    }
    // Nulling the pointer lets a moved-from or already released reference release again without
    // touching the count.
    FBlock = nullptr;
}

TFolderRef TFolderTable::Intern(std::string_view text)
{
    const auto it = FFolders.find(text);
    if (it != FFolders.end())
        return it->second;
    TFolderRef folder(text);
    // The key views the stored folder's own text, not the caller's `text`, so it stays valid for
    // as long as the map holds that reference.
    FFolders.emplace(folder.Text(), folder);
    return folder;
}

std::unique_ptr<TFileRecord> TFileRecord::Make(TFolderRef folder, std::string_view name)
{
    // A name of kLongName bytes or more keeps its length as a size_t ahead of its bytes; for
    // example, a 70000-byte name on a 64-bit build takes 8 + 70000 extra bytes.
    const bool longName = name.size() >= kLongName;
    const size_t extra = name.size() + (longName ? sizeof(size_t) : 0);
    void* mem = ::operator new(sizeof(TFileRecord) + extra);
    auto* rec = new (mem) TFileRecord(std::move(folder), longName ? kLongName : static_cast<uint16_t>(name.size()));
    char* tail = reinterpret_cast<char*>(rec + 1);
    if (longName) {
        const size_t n = name.size();
        std::memcpy(tail, &n, sizeof n);
        tail += sizeof n;
    }
    if (!name.empty())
        std::memcpy(tail, name.data(), name.size());
    return std::unique_ptr<TFileRecord>(rec);
}

std::unique_ptr<TFileRecord> TFileRecord::FromPath(std::string_view path)
{
    return Make(TFolderRef(FolderPart(path)), FileNamePart(path));
}

std::unique_ptr<TFileRecord> TFileRecord::FromPath(std::string_view path, TFolderTable& folders)
{
    return Make(folders.Intern(FolderPart(path)), FileNamePart(path));
}

std::unique_ptr<TFileRecord> TFileRecord::Clone() const
{
    // Make copies the folder reference, so the clone shares the folder block; the rest of the
    // fields are copied one by one because copying a record is deleted.
    auto copy = Make(FFolder, FileName());
    copy->Size = Size;
    copy->ModTimeNs = ModTimeNs;
    copy->ChangeTimeNs = ChangeTimeNs;
    copy->QuickHash = QuickHash;
    copy->FullHash = FullHash;
    copy->VolumeSerial = VolumeSerial;
    copy->FileIndexHigh = FileIndexHigh;
    copy->FileIndexLow = FileIndexLow;
    copy->Marked = Marked;
    return copy;
}

std::string TFileRecord::Path() const
{
    std::string path;
    PathInto(path);
    return path;
}

void TFileRecord::PathInto(std::string& out) const
{
    const std::string_view folder = Folder();
    const std::string_view name = FileName();
    out.reserve(folder.size() + name.size());
    out.assign(folder);
    out.append(name);
}

bool TFileRecord::HasPath(std::string_view path) const
{
    const std::string_view folder = Folder();
    const std::string_view name = FileName();
    // The length test comes first, so the prefix and suffix tests together cover every byte
    // without building the path: folder "/a/" and name "b.txt" match "/a/b.txt" (3 + 5 = 8).
    return path.size() == folder.size() + name.size() && path.starts_with(folder) && path.ends_with(name);
}
