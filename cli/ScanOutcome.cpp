/*
 * Maps a run's outcome flags to one exit status and builds the stderr lines for paths that could
 * not be listed or read, each path passed through Printable.
 */
#include "ScanOutcome.h"

#include "IoErrors.h"
#include "ProgressLine.h"

#include <cstring>

int ExitStatusFor(const ScanOutcome& outcome)
{
    if (outcome.Fatal)
        return kExitFatal;
    if (outcome.Interrupted)
        return kExitInterrupted;
    if (outcome.FilesLeft)
        return kExitFilesLeft;
    // An unlistable folder and a scan the engine cancelled share the one status kExitIncomplete.
    if (outcome.Unreadable || outcome.StoppedEarly)
        return kExitIncomplete;
    return kExitComplete;
}

std::string CannotScanLine(const std::string& path, int err)
{
    return "twinsift-cli: cannot scan '" + Printable(path) + "': " + std::strerror(err);
}

std::string CannotReadLine(const std::string& path, uint32_t code)
{
    return "cannot read " + Printable(path) + ": " + WinErrorText(code);
}
