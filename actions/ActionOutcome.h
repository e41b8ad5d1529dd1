#pragma once
#include <string>

enum class TActionKind { Delete, Trash, Move };

// What became of one marked file.
enum class TActionStatus {
    Done, // removed (or, in a dry run, would be)
    Locked, // below a locked folder, by its path or by where it really is
    Changed, // not the file the scan found any more (gone, replaced, edited in place)
    ContentDiffers, // a group never confirmed byte by byte, and its bytes differ from the kept copy
    NoCopyLeft, // no other file of the group is still, unchanged, a different physical file
    Failed, // the system refused: see Error
};

struct TActionOutcome {
    TActionStatus Status = TActionStatus::Failed;
    int Error = 0; // errno, for Failed (and the cause of some Changed)
    std::string NewPath; // trash entry or moved file, when Done
    std::string Detail; // the system's words for a failure
    bool Done() const { return Status == TActionStatus::Done; }
    // One line for the user: "locked", "changed since the scan", ... or the failure's words.
    std::string Reason() const;
};

TActionOutcome MakeOutcome(TActionStatus status, int err = 0, std::string detail = {});
