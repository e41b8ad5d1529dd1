#include "CliActions.h"

#include "ActionCore.h"
#include "DupFinder.h"
#include "LockRule.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
TActionKind KindOf(CliAction a)
{
    switch (a) {
    case CliAction::Trash:
        return TActionKind::Trash;
    case CliAction::Move:
        return TActionKind::Move;
    case CliAction::Delete:
    case CliAction::None:
        break;
    }
    return TActionKind::Delete;
}

// One record of output: the text, then '\n' or, under --null, a NUL byte. Paths go out raw,
// as in the group listing.
void PrintRecord(const std::string& text, char end)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc(end, stdout);
}

std::string Files(size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }
} // namespace

ActionTally ActOnMarked(
    TDupFinder& result, const TLockRule& locks, const CliOptions& opts, const std::function<bool()>& stop)
{
    ActionTally tally;
    // Taken before the first Act: it takes records out of the groups as it goes.
    std::vector<TFileRecord*> marked;
    for (const auto& g : result.Groups())
        for (TFileRecord* f : g->Files)
            if (f->Marked)
                marked.push_back(f);
    // A session may mark a file below a --lock folder. It stays marked in the list, so the
    // action names it as kept, but unmarked it is the first copy the action keeps.
    for (TFileRecord* f : marked)
        if (locks.IsLocked(f->Path()))
            f->Marked = false;

    TActionBatch batch(result, locks, KindOf(opts.Action), opts.MoveTo, opts.DryRun);
    if (batch.LockError()) {
        tally.LockError = batch.LockError();
        tally.NotReached = marked.size();
        return tally;
    }
    const char end = opts.NullTerminated ? '\0' : '\n';
    for (size_t i = 0; i < marked.size(); ++i) {
        if (stop && stop()) {
            tally.NotReached = marked.size() - i;
            break;
        }
        // A record may be freed once its group is released: keep what the line needs.
        const std::string path = marked[i]->Path();
        const int64_t size = marked[i]->Size;
        const TActionOutcome o = batch.Act(marked[i]);
        if (!o.Done()) {
            ++tally.Kept;
            PrintRecord("kept " + path + ": " + o.Reason(), end);
            continue;
        }
        ++tally.Done;
        tally.Bytes += size;
        if (opts.DryRun) {
            switch (opts.Action) {
            case CliAction::Trash:
                PrintRecord("would trash " + path, end);
                break;
            case CliAction::Move:
                PrintRecord("would move " + path + " -> " + opts.MoveTo, end);
                break;
            default:
                PrintRecord("would delete " + path, end);
                break;
            }
            continue;
        }
        switch (opts.Action) {
        case CliAction::Trash:
            PrintRecord("trashed " + path, end);
            break;
        case CliAction::Move:
            PrintRecord("moved " + path + " -> " + o.NewPath, end);
            break;
        default:
            PrintRecord("deleted " + path, end);
            break;
        }
    }
    std::fflush(stdout);
    return tally;
}

std::string ActionSummary(const ActionTally& t, const CliOptions& opts)
{
    const std::string size = FormatSize(t.Bytes);
    std::string text = Files(t.Done);
    const char* verb = opts.DryRun ? " would be " : " ";
    switch (opts.Action) {
    case CliAction::Trash:
        text += std::string(verb) + "moved to the trash (" + size + ")";
        break;
    case CliAction::Move:
        text += std::string(verb) + "moved (" + size + ")";
        break;
    default:
        text += std::string(verb) + "deleted (" + size + (opts.DryRun ? " would be freed)" : " freed)");
        break;
    }
    if (t.Kept)
        text += ", " + std::to_string(t.Kept) + " kept";
    text += ".";
    if (opts.DryRun)
        text += " Nothing was touched (dry run).";
    if (t.NotReached)
        text += " Interrupted: " + Files(t.NotReached) + " not tried.";
    return text;
}
