#pragma once
#include <string>

// What happened during one run, as far as the exit status is concerned.
struct ScanOutcome {
    bool Fatal = false;       // the engine gave up with a fatal error
    bool Interrupted = false; // the user pressed Ctrl-C or sent SIGTERM
    bool Unreadable = false;  // a root or a folder below one could not be listed
    bool StoppedEarly = false; // the engine cancelled the scan itself (a source was lost)
};

enum : int {
    kExitComplete = 0,
    kExitFatal = 1,
    kExitUsage = 2,
    kExitIncomplete = 3,
    kExitInterrupted = 130,
};

// A fatal error outranks everything; an interruption outranks an incomplete result, since the
// user already knows the scan did not finish.
int ExitStatusFor(const ScanOutcome& outcome);

// True for an "ERROR_IO:" status line whose code makes the engine stop the whole scan.
bool StopsTheScan(const std::string& statusLine);

// The one stderr line for a root or folder that could not be listed.
std::string CannotScanLine(const std::string& path, int err);
