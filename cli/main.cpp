#include "CliOptions.h"
#include "DupFinder.h"
#include "Hash.h"
#include "IoErrors.h"
#include "ProgressLine.h"
#include "ScanOutcome.h"
#include "ScanThread.h"

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {
std::atomic<TDupFinder*> gRunningFinder{nullptr};
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int)
{
    gInterrupted = 1;
    if (TDupFinder* f = gRunningFinder.load())
        f->Cancel(); // a lock-free atomic store: safe in a signal handler
    std::signal(SIGINT, SIG_DFL); // a second Ctrl-C ends the program at once
}

// One record per file and an empty record after the group; records end with '\n', or with NUL
// under --null so that no byte of a name can pass for a separator.
void PrintGroup(const TDuplicateGroup& g, bool showHash, char end)
{
    for (const TFileRecord* f : g.Files) {
        if (showHash)
            std::printf("%.8X\t%lld\t", f->FullHash, static_cast<long long>(f->Size));
        std::fwrite(f->Path.data(), 1, f->Path.size(), stdout);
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
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// "ERROR_IO:<code>|<path>" as a readable line; other status lines as they are.
std::string ReadableStatus(const std::string& line)
{
    uint32_t code = 0;
    std::string path;
    if (ParseIoErrorStatus(line, code, path))
        return "cannot read " + Printable(path) + ": " + WinErrorText(code);
    if (line.rfind("FATAL_ERROR:", 0) == 0)
        return "fatal error: " + line.substr(12);
    return line;
}

int RunScan(const CliOptions& opts)
{
    ProgressLine progress(stderr, isatty(fileno(stderr)) != 0);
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
        outcome.Interrupted = gInterrupted != 0;
        return ExitStatusFor(outcome);
    }

    auto thread = std::make_unique<TScanThread>(roots, opts.TrustHash, opts.Algorithm);
    gRunningFinder.store(thread->Finder());
    if (gInterrupted)
        thread->Cancel();

    thread->OnStatus = [&](const std::string& s) {
        if (StopsTheScan(s))
            outcome.StoppedEarly = true;
        progress.PrintLine(ReadableStatus(s));
    };
    thread->OnCurrentFile = [&](const std::string& s) { progress.SetCurrentFile(s); };
    thread->OnOverallProgress = [&](int p) { progress.SetOverall(p); };
    thread->OnEta = [&](const std::string& s) { progress.SetEta(s); };
    thread->OnFilesLeft = [&](const std::string& s) { progress.SetFilesLeft(s); };
    // Notices are about the window's Current File bar; a terminal has no such bar.
    thread->OnNotice = nullptr;
    thread->OnFolderError = [&](const std::string& path, int err) {
        outcome.Unreadable = true;
        progress.PrintLine(CannotScanLine(path, err));
    };
    const char end = opts.NullTerminated ? '\0' : '\n';
    thread->OnGroupsFound = [&](const std::vector<TDuplicateGroup*>& groups, const std::vector<int>&) {
        // stdout and stderr may be one terminal: no path may land after the status text.
        progress.Suspend();
        for (const TDuplicateGroup* g : groups)
            PrintGroup(*g, opts.ShowHash, end);
        std::fflush(stdout);
        progress.Resume();
    };
    std::unique_ptr<TDupFinder> result;
    thread->OnTerminate = [&] {
        outcome.Fatal = thread->FFatalError;
        gRunningFinder.store(nullptr);
        result.reset(thread->DetachFinder());
        QCoreApplication::quit();
    };
    QCoreApplication::exec();
    outcome.Interrupted = gInterrupted != 0;
    if (outcome.StoppedEarly && !outcome.Interrupted)
        progress.PrintLine("twinsift-cli: the scan stopped early; the results are incomplete");
    progress.Finish();
    thread.reset();
    std::fflush(stdout);
    return ExitStatusFor(outcome);
}
} // namespace

int main(int argc, char** argv)
{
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
    // Qt would otherwise look at the command line; the scan needs only an event loop.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    return RunScan(opts);
}
