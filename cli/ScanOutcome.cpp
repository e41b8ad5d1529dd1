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
    if (outcome.Unreadable || outcome.StoppedEarly)
        return kExitIncomplete;
    return kExitComplete;
}

bool StopsTheScan(const std::string& statusLine)
{
    uint32_t code = 0;
    std::string path;
    return ParseIoErrorStatus(statusLine, code, path) && IsScanCancellingCode(code);
}

std::string CannotScanLine(const std::string& path, int err)
{
    return "twinsift-cli: cannot scan '" + Printable(path) + "': " + std::strerror(err);
}
