#include "CliOptions.h"

#include <cstring>

const char* CliUsage()
{
    return "Usage: twinsift-cli [--algo crc32|murmur3] [--trust-hash] [--show-hash] [-0|--null] DIR...\n"
           "Finds files with identical content below the given directories.\n"
           "\n"
           "  --algo crc32|murmur3  hash used to find candidates (default crc32)\n"
           "  --trust-hash          group on equal hashes alone, without the byte-by-byte check\n"
           "  --show-hash           print HASH<TAB>SIZE<TAB>PATH for every file\n"
           "  --null                (or -0) end every path with a NUL byte and every group with\n"
           "                        one more, for scripts; names may hold newlines\n"
           "  --help                show this text\n"
           "  --version             show the version\n"
           "\n"
           "Each group is printed as one path per line followed by an empty line, largest files first.\n"
           "Paths are printed raw: one holding a newline spans two lines, so scripts should use -0.\n"
           "\n"
           "Exit status:\n"
           "  0 when the scan finished and every folder could be read\n"
           "  1 after a fatal error\n"
           "  2 on bad usage\n"
           "  3 when the result is incomplete: a directory or a folder below one could not be\n"
           "    read, or the scan stopped early because a folder or drive was lost\n"
           "  130 when interrupted\n";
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
        } else if (arg == "--null" || arg == "-0") {
            out.NullTerminated = true;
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
