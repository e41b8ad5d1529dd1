#pragma once
#include <cstdint>
#include <string>

// What happened during one run, as far as the exit status is concerned.
struct ScanOutcome {
    bool Fatal = false; // the engine gave up with a fatal error
    bool Interrupted = false; // the user pressed Ctrl-C or sent SIGTERM
    bool Unreadable = false; // a root or a folder below one could not be listed
    bool StoppedEarly = false; // the engine cancelled the scan itself (a source was lost)
    bool FilesLeft = false; // an action left a marked file in place (or, dry, would)
};

enum : int {
    kExitComplete = 0,
    kExitFatal = 1,
    kExitUsage = 2,
    kExitIncomplete = 3,
    kExitFilesLeft = 4,
    kExitInterrupted = 130,
};

// A fatal error outranks everything; an interruption outranks the rest, since the user already
// knows the run did not finish. A file left by an action outranks an incomplete scan: the
// action is what the user asked for, and its files are named on stdout.
int ExitStatusFor(const ScanOutcome& outcome);

// The one stderr line for a root or folder that could not be listed.
std::string CannotScanLine(const std::string& path, int err);
// The stderr line for a file that could not be read.
std::string CannotReadLine(const std::string& path, uint32_t code);
