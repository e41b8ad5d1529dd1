#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a directory entry is. Symbolic links, FIFOs, sockets and devices are Other and are never
// followed.
enum class EntryKind : uint8_t { Directory, Regular, Other };

// Kind, size, identity and times of one entry, from one fstatat that does not follow a link.
struct EntryStat {
    EntryKind Type = EntryKind::Other;
    int64_t Size = 0;
    uint32_t VolumeSerial = 0;
    uint32_t FileIndexHigh = 0;
    uint32_t FileIndexLow = 0;
    int64_t ModTimeNs = 0;
    int64_t ChangeTimeNs = 0;
};

// A folder's listing: names and kinds only, packed one after another in one buffer (a kind
// byte, the name, a NUL), so that a folder of a million files costs its names and two bytes
// each while the walk makes their records. Read in order with Next.
class DirListing {
public:
    struct Entry {
        EntryKind Type = EntryKind::Other;
        // Points into the listing and is followed by a NUL, so it can be handed to the system.
        std::string_view Name;
    };

    size_t Count() const { return FCount; }
    void Clear();
    void Add(EntryKind type, std::string_view name);
    // Gives back what growing left unused.
    void Trim();
    // The entry at `pos` (0 for the first); moves `pos` to the next one. False at the end.
    bool Next(size_t& pos, Entry& out) const;

private:
    std::string FData;
    size_t FCount = 0;
};

// A folder held open by descriptor, so that what lies below it is reached without the kernel
// resolving a full path again. Move-only; closed by the destructor. On Windows the folder is
// held by handle (so it cannot be removed while it is walked), and what lies below it is reached
// by its long path. Errors are errno values on both systems.
class DirHandle {
public:
    DirHandle() = default;
    ~DirHandle() { Close(); }
    DirHandle(DirHandle&& o) noexcept;
    DirHandle& operator=(DirHandle&& o) noexcept;
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;

    // A root folder by path, of any length; a final symbolic link to a folder is followed (the
    // user named it). An empty path is no folder (ENOENT), never the current one or "/".
    // Returns 0 or the errno.
    int OpenRoot(const std::string& path);
    // The folder `name` inside `parent`, never through a symbolic link. Returns 0 or the errno.
    int OpenChild(const DirHandle& parent, const std::string& name);

#ifdef _WIN32
    bool IsOpen() const { return FHandle != nullptr; }
#else
    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }
#endif
    void Close();

    // Lists the folder in the order the file system returns the names, without "." and "..".
    // The kind comes from the listing itself; only where the file system does not tell it is
    // the entry examined (and left out if it vanished meanwhile). The listing is read whole.
    // Returns 0 or the errno of a failed read (what was read before it is kept).
    int List(DirListing& out) const;
    // Kind, size and identity of the entry `name` (NUL-terminated) as it is now, a link not
    // followed. Returns 0 or the errno.
    int Examine(const char* name, EntryStat& out) const;

private:
#ifdef _WIN32
    void* FHandle = nullptr;
    std::wstring FPath; // the long form ("\\?\..."), ending in '\\'
#else
    int FFd = -1;
#endif
};
