#pragma once
#include "ActionOutcome.h"
#include "FileRecord.h"

#include <memory>
#include <string>

// A file of the result, found on disk as its record says and held from the check to the act.
// What holds it is the system's business: on POSIX its folder's descriptor, on Windows a handle
// on the file itself that lets nobody else write to it, rename or delete it meanwhile.
class TCheckedFile {
public:
    TCheckedFile();
    ~TCheckedFile();
    TCheckedFile(TCheckedFile&&) noexcept;
    TCheckedFile& operator=(TCheckedFile&&) noexcept;

private:
    friend class TBatchFiles;
    struct State;
    std::unique_ptr<State> FState;
};

// The file-system side of one action batch: the user's action lock (held from construction to
// destruction, so two instances never each remove one side of the same pair), the folders
// reached on the way, and the looks, comparisons and acts on single files. Every look reaches
// the file without following a link. One thread; blocks on the file system.
class TBatchFiles {
public:
    TBatchFiles();
    ~TBatchFiles();
    TBatchFiles(const TBatchFiles&) = delete;
    TBatchFiles& operator=(const TBatchFiles&) = delete;

    // 0, or the errno of taking the action lock.
    int LockError() const;
    // Between two files: lets go of what is no longer needed.
    void Trim();

    // The file of `rec` as the scan saw it (a regular file of the same size and identity, and
    // the same times when the record has them); false with the outcome to report otherwise.
    // `toAct` prepares the file for the act, else it is only held as a copy that stays.
    bool Check(const TFileRecord& rec, TCheckedFile& out, TActionOutcome& failure, bool toAct);
    // Where the file really is now, its folders resolved without links: what locks by location
    // are judged by.
    std::string RealPathNow(TCheckedFile& f);
    // One physical file (under two names, or twice the same name).
    bool SameFile(const TCheckedFile& a, const TCheckedFile& b) const;
    // Reads both to the end: Done when every byte matched and neither changed meanwhile.
    TActionOutcome CompareBytes(const TCheckedFile& a, const TCheckedFile& b);
    // Removes, trashes or moves (into `destFolder`) the checked file: Done with NewPath, or
    // why the file is still where it was.
    TActionOutcome Act(TActionKind kind, TCheckedFile& f, const std::string& destFolder);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};
