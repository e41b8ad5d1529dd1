#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// The folder of mapped files, shared by the records of all its files: its path text up to and
// including the last '/' (FolderPart of each file's path). Made once per folder; the text never
// changes, and counted references keep it alive. References may be copied and dropped on any
// thread.
class TFolderRef {
public:
    // The empty folder: that of a path without '/'.
    TFolderRef() = default;
    explicit TFolderRef(std::string_view text);
    TFolderRef(const TFolderRef& o) noexcept : FBlock(o.FBlock)
    {
        if (FBlock)
            FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
    }
    TFolderRef(TFolderRef&& o) noexcept : FBlock(std::exchange(o.FBlock, nullptr)) { }
    TFolderRef& operator=(TFolderRef o) noexcept
    {
        std::swap(FBlock, o.FBlock);
        return *this;
    }
    ~TFolderRef() { Release(); }

    // References to one folder give the same text at the same address.
    std::string_view Text() const
    {
        return FBlock ? std::string_view(reinterpret_cast<const char*>(FBlock + 1), FBlock->Size) : std::string_view();
    }

private:
    // Followed in the same allocation by the text.
    struct Block {
        std::atomic<uint32_t> Refs;
        size_t Size;
    };
    Block* FBlock = nullptr;

    void Release() noexcept;
};

// Hands out one folder per distinct text, for records made from full paths (a session file, a
// test): records of one folder then share it as those of a scan do.
class TFolderTable {
public:
    TFolderRef Intern(std::string_view text);

private:
    // The keys view the text of their own folder.
    std::unordered_map<std::string_view, TFolderRef> FFolders;
};

// One mapped file. Its path is the native bytes exactly as the file system gave them, held as
// its folder (shared) and its own name, which lives in the record's allocation: one allocation
// per file. Made only by Make or FromPath; never copied.
struct TFileRecord {
    // The file `name` (no '/') in `folder`.
    static std::unique_ptr<TFileRecord> Make(TFolderRef folder, std::string_view name);
    // The file at `path`: its folder is the text up to the last '/'. Through a table, records of
    // one folder share it.
    static std::unique_ptr<TFileRecord> FromPath(std::string_view path);
    static std::unique_ptr<TFileRecord> FromPath(std::string_view path, TFolderTable& folders);

    // A new record of the same file with the same fields.
    std::unique_ptr<TFileRecord> Clone() const;

    TFileRecord(const TFileRecord&) = delete;
    TFileRecord& operator=(const TFileRecord&) = delete;
    ~TFileRecord() = default;
    // Frees the record and its name together.
    static void operator delete(void* p) noexcept { ::operator delete(p); }

    // The full path, made anew on each call.
    std::string Path() const;
    // The full path into `out`, reusing its memory.
    void PathInto(std::string& out) const;
    // The full path equals `path`.
    bool HasPath(std::string_view path) const;
    // The file-name part of the path: FileNamePart(Path()).
    std::string_view FileName() const
    {
        const char* tail = reinterpret_cast<const char*>(this + 1);
        if (FNameSize != kLongName)
            return {tail, FNameSize};
        size_t n = 0;
        std::memcpy(&n, tail, sizeof n);
        return {tail + sizeof n, n};
    }
    // Everything before it, its last '/' kept: FolderPart(Path()). Records of one folder give
    // the same text at the same address.
    std::string_view Folder() const { return FFolder.Text(); }

private:
    TFolderRef FFolder;

public:
    int64_t Size = 0;
    // Modification and status-change times from the walk, in nanoseconds since the epoch; both
    // 0 when unknown (a session saved by an older version). An action uses them to prove that
    // the file was not changed in place since the scan.
    int64_t ModTimeNs = 0;
    int64_t ChangeTimeNs = 0;
    // 0 = not computed; 1 once the record's size run is done and the record took part in a
    // group (or was another path to a file of the run).
    uint32_t QuickHash = 0;
    uint32_t FullHash = 0;
    // st_dev and the two halves of st_ino; all 0 when unknown.
    uint32_t VolumeSerial = 0;
    uint32_t FileIndexHigh = 0;
    uint32_t FileIndexLow = 0;
    bool Marked = false;

private:
    // The name's length; kLongName when it does not fit and is stored before the name instead
    // (no file system gives such a name, but a session file may hold one).
    static constexpr uint16_t kLongName = 0xFFFF;
    uint16_t FNameSize = 0;

    TFileRecord(TFolderRef folder, uint16_t nameSize) noexcept : FFolder(std::move(folder)), FNameSize(nameSize) { }
};
