#include "ActionCore.h"
#include "CliActions.h"
#include "CliOptions.h"
#include "DupFinder.h"
#include "Hash.h"
#include "Interrupt.h"
#include "IoErrors.h"
#include "PathText.h"
#include "ProgressLine.h"
#include "ScanJob.h"
#include "ScanOutcome.h"
#include "SessionFile.h"
#ifdef _WIN32
#include "DirList.h"
#include "WidePath.h"

#include <io.h>
#include <windows.h>

#include <shellapi.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {
// One record per file and an empty record after the group; records end with '\n', or with NUL
// under --null so that no byte of a name can pass for a separator.
void PrintGroup(const TDuplicateGroup& g, bool showHash, char end)
{
    for (const TFileRecord* f : g.Files) {
        if (showHash)
            std::printf("%.8X\t%lld\t", f->FullHash, static_cast<long long>(f->Size));
        std::fwrite(f->Folder().data(), 1, f->Folder().size(), stdout);
        std::fwrite(f->FileName().data(), 1, f->FileName().size(), stdout);
        std::fputc(end, stdout);
    }
    std::fputc(end, stdout);
}

// Every root is opened here first, the way the walk opens it, so that a bad one gets its single
// line and never reaches the engine ("" must never end up meaning "/"). Returns 0 or the errno.
int RootError(const std::string& root)
{
    if (root.empty())
        return ENOENT;
#ifdef _WIN32
    DirHandle dir;
    return dir.OpenRoot(root);
#else
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
#endif
}

void Say(const std::string& line) { std::fprintf(stderr, "twinsift-cli: %s\n", line.c_str()); }

// The folders an action or a save will need are checked before a scan that may take hours.
// Returns false after naming the problem.
bool FoldersUsable(const CliOptions& opts)
{
    if (opts.Action == CliAction::Move) {
        if (const int err = RootError(opts.MoveTo)) {
            Say("cannot move to '" + Printable(opts.MoveTo) + "': " + std::strerror(err));
            return false;
        }
    }
    if (opts.SaveSession) {
        const std::string& file = *opts.SaveSession;
        if (const int err = RootError(ParentFolder(file))) {
            Say("cannot save the session to '" + Printable(file) + "': " + std::strerror(err));
            return false;
        }
    }
    return true;
}

#ifdef _WIN32
// Paths are UTF-8 inside the program: a console shows them as such while the program runs, and
// gets its own code page back at the end.
class TUtf8Console {
public:
    TUtf8Console() : FOld(GetConsoleOutputCP())
    {
        if (FOld)
            SetConsoleOutputCP(CP_UTF8);
    }
    ~TUtf8Console()
    {
        if (FOld)
            SetConsoleOutputCP(FOld);
    }
    TUtf8Console(const TUtf8Console&) = delete;
    TUtf8Console& operator=(const TUtf8Console&) = delete;

private:
    UINT FOld;
};

// The C runtime hands main its arguments in the ANSI code page, which loses every letter outside
// it: they are taken from the wide command line instead, as UTF-8 like every path inside.
std::vector<std::string> Utf8Arguments()
{
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> out;
    for (int i = 0; wide && i < n; ++i)
        out.push_back(Utf8Text(wide[i]));
    LocalFree(wide);
    return out;
}
#endif

TKeepRule KeepRuleOf(CliKeep keep)
{
    switch (keep) {
    case CliKeep::Newest:
        return TKeepRule::Newest;
    case CliKeep::Oldest:
        return TKeepRule::Oldest;
    case CliKeep::First:
        break;
    }
    return TKeepRule::First;
}

// Acts on the marked files of `result` and says how it went; sets the outcome's flags.
void RunAction(TDupFinder& result, const TLockRule& locks, const CliOptions& opts, ScanOutcome& outcome)
{
    const ActionTally tally = ActOnMarked(result, locks, opts, [] { return Interrupted(); });
    if (tally.LockError) {
        Say(std::string("cannot take the action lock: ") + std::strerror(tally.LockError) + "; no file was touched");
        outcome.Fatal = true;
        return;
    }
    Say(ActionSummary(tally, opts));
    outcome.FilesLeft = tally.Kept > 0;
    outcome.Interrupted = outcome.Interrupted || tally.NotReached > 0;
}

// Writes the marked result in the window's session format.
void SaveMarks(const TDupFinder& result, const CliOptions& opts, ScanOutcome& outcome)
{
    const std::string& file = *opts.SaveSession;
    size_t marked = 0;
    for (const auto& g : result.Groups())
        for (const TFileRecord* f : g->Files)
            marked += f->Marked;
    try {
        const TSessionSaveResult saved = SaveSessionFile(file, &result);
        if (!saved.Written) {
            Say("no copies found; no session saved to '" + Printable(file) + "'");
            return;
        }
        if (saved.FilesLeftOut)
            Say(std::to_string(saved.FilesLeftOut) +
                " files whose names hold a tab or a line break were left out of the session");
        Say("session saved to '" + Printable(file) + "': " + std::to_string(saved.Groups) + " groups, " +
            std::to_string(marked) + " files marked");
    } catch (const std::exception& e) {
        Say(std::string("cannot save the session: ") + e.what());
        outcome.Fatal = true;
    }
}

int RunScan(const CliOptions& opts)
{
    if (!FoldersUsable(opts))
        return kExitFatal;
    const bool acting = opts.Action != CliAction::None;
    ProgressLine progress(stderr, IsInteractiveTerminal(stderr));
    ScanOutcome outcome;
    std::vector<std::string> roots;
    for (const std::string& dir : opts.Dirs) {
        if (const int err = RootError(dir)) {
            progress.PrintLine(CannotScanLine(dir, err));
            outcome.Unreadable = true;
        } else {
            roots.push_back(dir);
        }
    }
    if (roots.empty()) {
        outcome.Interrupted = Interrupted();
        return ExitStatusFor(outcome);
    }

    // The scan runs right here: its events arrive on this thread, one at a time.
    auto result = std::make_unique<TDupFinder>(TScanOptions {roots, opts.Algorithm, opts.TrustHash, opts.ReadAhead});
    TFinderEvents& events = result->Events();
    TScanJob job;
    events.OnStatus = [&](const std::string& s) { progress.PrintLine(s); };
    events.OnIoError = [&](const TIoError& e) {
        if (IsScanCancellingCode(e.Code))
            outcome.StoppedEarly = true;
        progress.PrintLine(CannotReadLine(e.Path, e.Code));
    };
    job.OnFatalError = [&](const std::string& message) { progress.PrintLine("fatal error: " + message); };
    events.OnCurrentFile = [&](const std::string& s) { progress.SetCurrentFile(s); };
    // Between two speed refreshes the finder reports the percentage for every chunk read; the
    // status line is redrawn only when the figure changes.
    int overall = -1;
    events.OnOverallProgress = [&](int p) {
        if (p == overall)
            return;
        overall = p;
        progress.SetOverall(p);
    };
    events.OnEta = [&](const std::string& s) { progress.SetEta(s); };
    events.OnFilesLeft = [&](const std::string& s) { progress.SetFilesLeft(s); };
    // Notices are about the window's Current File bar; a terminal has no such bar.
    events.OnFolderError = [&](const std::string& path, int err) {
        outcome.Unreadable = true;
        progress.PrintLine(CannotScanLine(path, err));
    };
    const char end = opts.NullTerminated ? '\0' : '\n';
    job.OnGroupsFound = [&](const std::vector<TDuplicateGroup*>& groups, const std::vector<int>&) {
        // An action prints its own lines instead.
        if (acting)
            return;
        // stdout and stderr may be one terminal: no path may land after the status text.
        progress.Suspend();
        for (const TDuplicateGroup* g : groups)
            PrintGroup(*g, opts.ShowHash, end);
        std::fflush(stdout);
        progress.Resume();
    };
    {
        const TCancelOnInterrupt cancel(*result);
        job.Run(*result);
    }
    outcome.Fatal = job.FatalError();
    result->ClearEvents(); // they point into this function's frame
    outcome.Interrupted = Interrupted();
    if (outcome.StoppedEarly && !outcome.Interrupted)
        progress.PrintLine("twinsift-cli: the scan stopped early; the results are incomplete");
    progress.Finish();
    std::fflush(stdout);
    if (acting || opts.SaveSession) {
        // Half a result would keep the wrong file of a group cut short: act only on a whole one.
        if (outcome.Fatal || outcome.Interrupted || outcome.StoppedEarly) {
            Say(acting ? "the scan did not finish; no file was touched"
                       : "the scan did not finish; no session was saved");
        } else {
            const TLockRule locks(opts.Locks);
            MarkCopies(*result, locks, KeepRuleOf(opts.Keep));
            if (acting)
                RunAction(*result, locks, opts, outcome);
            else
                SaveMarks(*result, opts, outcome);
        }
    }
#if !defined(__SANITIZE_ADDRESS__)
    // The process ends now: handing a million records back to the allocator one by one costs
    // about a twentieth of the scan, and the system takes the memory back at once.
    (void)result.release();
#endif
    return ExitStatusFor(outcome);
}

// Acts on the files marked in a session file; nothing is scanned.
int RunSession(const CliOptions& opts)
{
    if (!FoldersUsable(opts))
        return kExitFatal;
    const std::string& file = *opts.Session;
    TSessionLoadResult loaded;
    try {
        // Locked files stay marked here so that the action names each one it leaves.
        loaded = LoadSessionFile(file, nullptr);
    } catch (const std::exception& e) {
        Say(std::string("cannot read the session: ") + e.what());
        return kExitFatal;
    }
    if (!loaded.FileFound) {
        Say("cannot read the session '" + Printable(file) + "': " + std::strerror(ENOENT));
        return kExitFatal;
    }
    ScanOutcome outcome;
    if (!loaded.Finder) {
        Say("the session '" + Printable(file) + "' holds no groups; nothing to do");
        return ExitStatusFor(outcome);
    }
    const TLockRule locks(opts.Locks);
    RunAction(*loaded.Finder, locks, opts, outcome);
    outcome.Interrupted = outcome.Interrupted || Interrupted();
    return ExitStatusFor(outcome);
}
} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    std::vector<std::string> utf8 = Utf8Arguments();
    std::vector<char*> utf8Argv;
    for (std::string& a : utf8)
        utf8Argv.push_back(a.data());
    utf8Argv.push_back(nullptr);
    if (!utf8.empty()) {
        argc = static_cast<int>(utf8.size());
        argv = utf8Argv.data();
    }
#endif
    CliOptions opts;
    std::string error;
    if (!ParseCliOptions(argc, argv, opts, error)) {
        std::fprintf(stderr, "twinsift-cli: %s\n%s", error.c_str(), CliUsage());
        return kExitUsage;
    }
    if (opts.Help) {
        std::fputs(CliUsage(), stdout);
        return 0;
    }
    if (opts.Version) {
        std::printf("twinsift-cli %s\n", TWINSIFT_VERSION);
        return 0;
    }
    try {
        Crc32SelfCheck();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FATAL: %s\n", e.what());
        return kExitFatal;
    }
#ifdef _WIN32
    // The records go out byte for byte, as on every system: no '\r' before a line break.
    _setmode(_fileno(stdout), _O_BINARY);
    const TUtf8Console console;
#endif
    CatchInterrupts();
    return opts.Session ? RunSession(opts) : RunScan(opts);
}
