#include "CliOptions.h"
#include "DupFinder.h"
#include "Errors.h"
#include "Hash.h"
#include "IoErrors.h"

#include <cstdio>
#include <exception>
#include <new>

namespace {
void PrintGroups(const TDupFinder& finder, bool showHash)
{
    for (const auto& g : finder.FGroups) {
        for (const TFileRecord* f : g->Files) {
            if (showHash)
                std::printf("%.8X\t%lld\t", f->FullHash, static_cast<long long>(f->Size));
            std::fwrite(f->Path.data(), 1, f->Path.size(), stdout);
            std::fputc('\n', stdout);
        }
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

void PrintStatus(const std::string& line)
{
    if (line.rfind("ERROR_IO:", 0) == 0) {
        const std::string rest = line.substr(9);
        const size_t bar = rest.find('|');
        const std::string codeText = rest.substr(0, bar);
        const std::string path = bar == std::string::npos ? "" : rest.substr(bar + 1);
        char* end = nullptr;
        unsigned long code = std::strtoul(codeText.c_str(), &end, 10);
        if (end == codeText.c_str() || *end)
            code = 0;
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), WinErrorText(static_cast<uint32_t>(code)).c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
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
        TDupFinder finder(0);
        finder.FTrustHashOnly = opts.TrustHash;
        finder.FAlgorithm = opts.Algorithm;
        finder.OnStatus = PrintStatus;
        finder.MapFiles(opts.Dirs);
        finder.FindDuplicates();
        PrintGroups(finder, opts.ShowHash);
        return 0;
    } catch (const std::bad_alloc& e) {
        std::fprintf(stderr, "twinsift-cli: Out of memory - %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "twinsift-cli: %s\n", e.what());
    }
    return 1;
}
