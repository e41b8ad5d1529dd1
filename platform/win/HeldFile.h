#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What an action looks at in a file, read from an open handle.
struct THeldFileInfo {
    bool Regular = false; // not a folder, a reparse point or a device
    int64_t Size = 0;
    uint32_t VolumeSerial = 0;
    uint32_t FileIndexHigh = 0;
    uint32_t FileIndexLow = 0;
    int64_t ModTimeNs = 0;
    int64_t ChangeTimeNs = 0; // the entry's change time, or the write time where none is kept
};

// A file opened for an action, by its long path and never through a reparse point at its end
// (a link there is opened as itself). While it is held nobody else may write to it, rename it
// or delete it: the share mode lets others only read. The holder's own delete and rename go
// through the handle, so they land on the very file that was checked. Errors are Win32 codes.
class THeldFile {
public:
    THeldFile() = default;
    ~THeldFile() { Close(); }
    THeldFile(THeldFile&& o) noexcept : FHandle(o.FHandle) { o.FHandle = nullptr; }
    THeldFile& operator=(THeldFile&& o) noexcept;
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;

    // `toRemove` also asks for the right to delete and rename it.
    unsigned long Open(const std::string& path, bool toRemove);
    void Close();
    unsigned long Info(THeldFileInfo& out) const;
    // Where the file is now, every reparse point on the way resolved, in the plain form
    // ("C:\...", "\\server\share\..."); "" when the system cannot tell.
    std::string FinalPath() const;
    // Up to `n` bytes from `offset`; fewer only at the end. -1 with `err` set on failure.
    int64_t ReadAt(void* buf, size_t n, int64_t offset, unsigned long& err) const;
    // Marks the file for deletion: it goes when the handle is closed.
    unsigned long MarkDeleted();
    // Renames it to `target` (any folder of the same volume), never replacing anything there:
    // ERROR_ALREADY_EXISTS when the name is taken, ERROR_NOT_SAME_DEVICE across volumes.
    unsigned long RenameNoReplace(const std::string& target);

private:
    void* FHandle = nullptr;
};

// The location of an open file or folder now (see THeldFile::FinalPath).
std::string FinalPathOfHandle(void* handle);

// The system's words for a Win32 error code, on one line.
std::string Win32Message(unsigned long code);

// Moves `from` to `to` on another volume: copied, then removed at its source, never replacing
// anything at `to` (MoveFileExW with MOVEFILE_COPY_ALLOWED).
unsigned long MoveAcrossVolumes(const std::string& from, const std::string& to);

// Sends the file at `path` (plain form) to the Recycle Bin of its volume. Only a fixed drive has
// one: on any other the shell would delete the file for good, so ERROR_NOT_SUPPORTED is returned
// and the file stays. ERROR_FILENAME_EXCED_RANGE when the path is too long for the shell. Should
// the bin refuse the file all the same, the shell asks the user before deleting it for good.
unsigned long RecycleByShell(const std::string& path);

// Something that is not a folder is at `path` (a link is not followed); false when nothing or a
// folder is.
bool NonFolderAt(const std::string& path);

// The user's lock for file actions (see ActionLock.h): an exclusive lock on a file in the user's
// temporary folder, released when the handle is closed or the process ends. Blocks until free.
unsigned long TakeActionLockHandle(void*& handle);
void ReleaseActionLockHandle(void* handle);
