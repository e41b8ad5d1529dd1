#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One entry of a directory listing. Symbolic links, FIFOs, sockets and devices come back as
// Other and are never followed.
struct DirEntry {
    enum class Kind : uint8_t { Directory, Regular, Other };
    std::string Name;
    Kind Type = Kind::Other;
    int64_t Size = 0;
    uint32_t VolumeSerial = 0;
    uint32_t FileIndexHigh = 0;
    uint32_t FileIndexLow = 0;
    int64_t ModTimeNs = 0;
    int64_t ChangeTimeNs = 0;
};

// A folder held open by descriptor, so that what lies below it is reached without the kernel
// resolving a full path again. Move-only; closed by the destructor.
class DirHandle {
public:
    DirHandle() = default;
    ~DirHandle() { Close(); }
    DirHandle(DirHandle&& o) noexcept : FFd(o.FFd) { o.FFd = -1; }
    DirHandle& operator=(DirHandle&& o) noexcept;
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;

    // A root folder by path, of any length; a final symbolic link to a folder is followed (the
    // user named it). An empty path is no folder (ENOENT), never the current one or "/".
    // Returns 0 or the errno.
    int OpenRoot(const std::string& path);
    // The folder `name` inside `parent`, never through a symbolic link. Returns 0 or the errno.
    int OpenChild(const DirHandle& parent, const std::string& name);

    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    void Close();

    // Lists the folder in the order the file system returns the names, without "." and "..".
    // Regular files carry size and identity from one fstatat each; entries that vanish while
    // listed are left out. The listing is read whole. Returns 0 or the errno of a failed read
    // (what was read before it is kept).
    int List(std::vector<DirEntry>& out) const;

private:
    int FFd = -1;
};
