#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Folders recently read from, held open, so that opening the next file in one of them costs the
// kernel one name to look up instead of the whole path. A scan opens tens of thousands of files
// in a few hundred folders. Bounded: at most a quarter of the descriptor limit, and 256; the
// least recently used folder makes room (clock order).
//
// A held folder stays the folder that was opened even if its path is renamed or replaced later;
// the scan reads files it mapped moments ago, so that is the folder it means.
#ifdef _WIN32
// On Windows a file is opened by its long path, which the system resolves quickly enough; the
// class holds nothing.
class TFolderHandles {
public:
    void Clear() { }
};
#else
class TFolderHandles {
public:
    TFolderHandles();
    ~TFolderHandles();
    TFolderHandles(const TFolderHandles&) = delete;
    TFolderHandles& operator=(const TFolderHandles&) = delete;

    // open(2) of the file `name` in `folder` (its text up to and including the last '/') with
    // `flags`, through the held handle of the folder. Returns the descriptor, or -1 with errno set.
    int Open(std::string_view folder, std::string_view name, int flags);
    // Lets go of every folder.
    void Clear();

private:
    struct Slot {
        std::string Folder;
        int Fd = -1;
        bool Used = false;
    };
    std::vector<Slot> FSlots;
    std::unordered_map<std::string_view, size_t> FIndex; // keys point into FSlots[i].Folder
    size_t FCapacity;
    size_t FHand = 0;
    size_t FLast = 0; // the folder of the last open
    std::string FName; // the name handed to the kernel, NUL-terminated
    std::string FWhole; // a path made for the plain way

    int FolderFd(std::string_view folder);
};
#endif
