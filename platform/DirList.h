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
};

// Lists `dir` in the order the file system returns the names, without "." and "..". Regular
// files carry size and identity from one fstatat each; entries that vanish while listed are
// left out. Returns false (and nothing) when the directory cannot be opened. The listing is
// read whole and closed before returning, so a deep walk holds no descriptors open.
// A root given as a symbolic link to a folder is followed when followLink is set; folders met
// during the walk never are.
bool ListDirectory(const std::string& dir, std::vector<DirEntry>& out, bool followLink = false);
