/*
 * Builds outcomes and turns a status into one line for the user. Failed falls back to its detail,
 * or, without one, to its errno's text.
 */
#include "ActionOutcome.h"

#include "Errors.h"

TActionOutcome MakeOutcome(TActionStatus status, int err, std::string detail)
{
    TActionOutcome o;
    o.Status = status;
    o.Error = err;
    o.Detail = std::move(detail);
    return o;
}

std::string TActionOutcome::Reason() const
{
    switch (Status) {
    case TActionStatus::Done:
        return "done";
    case TActionStatus::Locked:
        return "in a locked folder";
    case TActionStatus::Changed:
        return Detail.empty() ? "changed since the scan" : "changed since the scan: " + Detail;
    case TActionStatus::ContentDiffers:
        return "content differs from the kept copy";
    case TActionStatus::NoCopyLeft:
        return "no unchanged copy remains";
    case TActionStatus::Failed:
        break;
    }
    // Example: Failed with error ENOENT and no detail reads as that errno's system text.
    return Detail.empty() ? ErrnoText(Error) : Detail;
}
