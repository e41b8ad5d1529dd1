#include "CliOptions.h"
#include "DupFinder.h"
#include "Hash.h"
#include "IoErrors.h"
#include "ProgressLine.h"
#include "ScanThread.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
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

void PrintGroup(const TDuplicateGroup& g, bool showHash)
{
    for (const TFileRecord* f : g.Files) {
        if (showHash)
            std::printf("%.8X\t%lld\t", f->FullHash, static_cast<long long>(f->Size));
        std::fwrite(f->Path.data(), 1, f->Path.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fputc('\n', stdout);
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
    auto thread = std::make_unique<TScanThread>(opts.Dirs, opts.TrustHash, opts.Algorithm);
    gRunningFinder.store(thread->Finder());
    if (gInterrupted)
        thread->Cancel();

    thread->OnStatus = [&](const std::string& s) { progress.PrintLine(ReadableStatus(s)); };
    thread->OnCurrentFile = [&](const std::string& s) { progress.SetCurrentFile(s); };
    thread->OnOverallProgress = [&](int p) { progress.SetOverall(p); };
    thread->OnEta = [&](const std::string& s) { progress.SetEta(s); };
    thread->OnFilesLeft = [&](const std::string& s) { progress.SetFilesLeft(s); };
    thread->OnNotice = [&](const std::string& s) {
        const size_t tab = s.find('\t');
        progress.PrintLine(s.substr(0, tab));
        if (tab != std::string::npos)
            progress.PrintLine(s.substr(tab + 1));
    };
    thread->OnGroupsFound = [&](const std::vector<TDuplicateGroup*>& groups, const std::vector<int>&) {
        for (const TDuplicateGroup* g : groups)
            PrintGroup(*g, opts.ShowHash);
        std::fflush(stdout);
    };
    std::unique_ptr<TDupFinder> result;
    bool fatal = false;
    thread->OnTerminate = [&] {
        fatal = thread->FFatalError;
        gRunningFinder.store(nullptr);
        result.reset(thread->DetachFinder());
        QCoreApplication::quit();
    };
    QCoreApplication::exec();
    progress.Finish();
    thread.reset();
    std::fflush(stdout);
    if (fatal)
        return 1;
    if (gInterrupted)
        return 130;
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    CliOptions opts;
    std::string error;
    if (!ParseCliOptions(argc, argv, opts, error)) {
        std::fprintf(stderr, "twinsift-cli: %s\n%s", error.c_str(), CliUsage());
        return 2;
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
        return 1;
    }
    // Qt would otherwise look at the command line; the scan needs only an event loop.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    return RunScan(opts);
}
