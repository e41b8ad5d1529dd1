#include "CliOptions.h"

#include <cstring>

const char* CliUsage()
{
    return "Usage: twinsift-cli [--algo crc32|murmur3] [--trust-hash] [--show-hash] DIR...\n"
           "Finds files with identical content below the given directories.\n"
           "\n"
           "  --algo crc32|murmur3  hash used to find candidates (default crc32)\n"
           "  --trust-hash          group on equal hashes alone, without the byte-by-byte check\n"
           "  --show-hash           print HASH<TAB>SIZE<TAB>PATH for every file\n"
           "  --help                show this text\n"
           "  --version             show the version\n"
           "\n"
           "Each group is printed as one path per line followed by an empty line, largest files first.\n"
           "Exit status: 0 when the scan finished, 1 after a fatal error, 2 on bad usage,\n"
           "130 when interrupted.\n";
}

bool ParseCliOptions(int argc, char** argv, CliOptions& out, std::string& error)
{
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
            out.Dirs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            endOfOptions = true;
        } else if (arg == "--help" || arg == "-h") {
            out.Help = true;
        } else if (arg == "--version") {
            out.Version = true;
        } else if (arg == "--trust-hash") {
            out.TrustHash = true;
        } else if (arg == "--show-hash") {
            out.ShowHash = true;
        } else if (arg == "--algo" || arg.rfind("--algo=", 0) == 0) {
            std::string value;
            if (arg == "--algo") {
                if (i + 1 >= argc) {
                    error = "--algo needs a value";
                    return false;
                }
                value = argv[++i];
            } else {
                value = arg.substr(7);
            }
            if (value == "crc32")
                out.Algorithm = 0;
            else if (value == "murmur3")
                out.Algorithm = 1;
            else {
                error = "unknown algorithm '" + value + "'";
                return false;
            }
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (!out.Help && !out.Version && out.Dirs.empty()) {
        error = "no directory given";
        return false;
    }
    return true;
}
