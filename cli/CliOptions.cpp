/*
 * Turns twinsift-cli's command line into a CliOptions, then rejects combinations that mean
 * nothing. ParseCliOptions walks argv once, left to right. Plain words become directories, flags
 * set fields, and valued options accept both "--name VALUE" and "--name=VALUE". A second action
 * and a repeated session option are refused as soon as they appear. Every rule that involves
 * several options waits for CheckCombination, which is skipped when --help or --version was given.
 * CliUsage returns the help text the caller prints.
 */
#include "CliOptions.h"

#include <cstring>

// Returns a string literal: it lives for the whole program and is never freed.
const char* CliUsage()
{
    return "Usage: twinsift-cli [--algo crc32|murmur3] [--trust-hash] [--no-read-ahead] [--show-hash] [-0|--null] "
           "DIR...\n"
           "   or: twinsift-cli [--algo ...] [--trust-hash] [--lock DIR]... [--keep first|newest|oldest]\n"
           "                    (--delete | --trash | --move-to DIR) [--dry-run] [-0|--null] DIR...\n"
           "   or: twinsift-cli [scan options] [--lock DIR]... [--keep RULE] --save-session FILE DIR...\n"
           "   or: twinsift-cli --session FILE [--lock DIR]... (--delete | --trash | --move-to DIR)\n"
           "                    [--dry-run] [-0|--null]\n"
           "Finds files with identical content below the given directories and, when asked, removes\n"
           "the surplus copies.\n"
           "\n"
           "  --algo crc32|murmur3  hash used to find candidates (default crc32)\n"
           "  --trust-hash          group on equal hashes alone, without the byte-by-byte check\n"
           "                        (an action then compares each file byte by byte before it goes)\n"
           "  --no-read-ahead       read one file at a time (for a rotating disk; by default the\n"
           "                        next files are asked for while one is read)\n"
           "  --show-hash           print HASH<TAB>SIZE<TAB>PATH for every file\n"
           "  --null                (or -0) end every path with a NUL byte and every group with\n"
           "                        one more, for scripts; names may hold newlines. With an action,\n"
           "                        every action line ends with a NUL byte instead of a newline\n"
           "  --lock DIR            never touch a file below DIR, by its path or by where it really\n"
           "                        is (through symbolic links); may be repeated\n"
           "  --keep first|newest|oldest\n"
           "                        the file each group keeps when none is below a --lock folder:\n"
           "                        the first in the order of the DIRs (default), or the newest or\n"
           "                        oldest by modification time; the others are marked\n"
           "  --delete              delete the marked files\n"
           "  --trash               move the marked files to the trash\n"
           "  --move-to DIR         move the marked files into the folder DIR\n"
           "  --dry-run             check and report what the action would do; touch nothing\n"
           "  --save-session FILE   write the result with its marks to FILE in the window's session\n"
           "                        format instead of acting (no copies: an existing FILE is removed)\n"
           "  --session FILE        act on the files marked in the session FILE instead of scanning\n"
           "  --help                show this text\n"
           "  --version             show the version\n"
           "\n"
           "Each group is printed as one path per line followed by an empty line, largest files first.\n"
           "Paths are printed raw: one holding a newline spans two lines, so scripts should use -0.\n"
           "\n"
           "With --delete, --trash or --move-to the groups are not printed. Every marked file gets\n"
           "one line: 'deleted PATH', 'trashed PATH', 'moved PATH -> NEW' or 'kept PATH: REASON';\n"
           "under --dry-run 'would delete PATH', 'would trash PATH', 'would move PATH -> DIR' (or\n"
           "'kept PATH: REASON'). Before a file goes, it must be unchanged since the scan and another\n"
           "unchanged copy of it must stay. A summary with the bytes freed goes to standard error.\n"
           "\n"
           "Exit status:\n"
           "  0 when the scan finished, every folder could be read and every marked file was acted on\n"
           "  1 after a fatal error (a session or folder that cannot be read or written included)\n"
           "  2 on bad usage\n"
           "  3 when the result is incomplete: a directory or a folder below one could not be\n"
           "    read, or the scan stopped early because a folder or drive was lost\n"
           "  4 when a marked file was left in place (or, under --dry-run, would be)\n"
           "  130 when interrupted\n";
}

namespace {
// The empty string for None never reaches a message from the calls here: both callers pass only an
// action that has been set.
const char* ActionName(CliAction a)
{
    switch (a) {
    case CliAction::Delete:
        return "--delete";
    case CliAction::Trash:
        return "--trash";
    case CliAction::Move:
        return "--move-to";
    case CliAction::None:
        break;
    }
    return "";
}

// The combinations that cannot mean anything sensible, checked once the whole line is read.
bool CheckCombination(const CliOptions& o, std::string& error)
{
    const bool acting = o.Action != CliAction::None;
    // An empty MoveTo comes from "--move-to=" or "--move-to ''". The value is stored without any
    // check in the parser, so the check happens here.
    if (o.Action == CliAction::Move && o.MoveTo.empty()) {
        error = "--move-to needs a folder";
        return false;
    }
    if (o.DryRun && !acting) {
        error = "--dry-run needs --delete, --trash or --move-to";
        return false;
    }
    // The optional tells "not given" from "given empty": "--save-session=" leaves it engaged and
    // holding "".
    if (o.SaveSession && o.SaveSession->empty()) {
        error = "--save-session needs a file name";
        return false;
    }
    if (o.Session && o.Session->empty()) {
        error = "--session needs a file name";
        return false;
    }
    if (o.SaveSession && acting) {
        error =
            std::string("--save-session only records the marks; it cannot be combined with ") + ActionName(o.Action);
        return false;
    }
    // This branch returns in every case, so none of the checks below apply to a session. --lock is
    // allowed with --session, because Locks is never checked here.
    if (o.Session) {
        if (o.SaveSession) {
            error = "--session and --save-session cannot be combined";
            return false;
        }
        if (!acting) {
            error = "--session needs --delete, --trash or --move-to";
            return false;
        }
        if (!o.Dirs.empty()) {
            error = "--session acts on the files of the session and scans nothing: no DIR may be given";
            return false;
        }
        if (o.KeepGiven) {
            error = "--keep chooses what a scan keeps; with --session the marks come from the file";
            return false;
        }
        // AlgorithmGiven is tested rather than Algorithm, so even "--algo crc32", which equals the
        // default, is refused with --session.
        if (o.AlgorithmGiven || o.TrustHash || o.ShowHash) {
            error = "--algo, --trust-hash and --show-hash shape a scan; --session does not scan";
            return false;
        }
        return true;
    }
    if (acting && o.ShowHash) {
        error = "--show-hash shapes the group listing, which an action does not print";
        return false;
    }
    // For example, "twinsift-cli --keep newest DIR" fails here, because nothing would use the
    // rule.
    if (!acting && !o.SaveSession && (o.KeepGiven || !o.Locks.empty())) {
        error = "--lock and --keep choose what --delete, --trash, --move-to or --save-session marks";
        return false;
    }
    // This comes last, so "twinsift-cli --delete" reports a missing directory only when every
    // other rule holds.
    if (o.Dirs.empty()) {
        error = "no directory given";
        return false;
    }
    return true;
}
} // namespace

// Stops at the first error, which can leave `out` partly filled. `error` is written only on
// failure.
bool ParseCliOptions(int argc, char** argv, CliOptions& out, std::string& error)
{
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--", an empty word, a word without a leading '-' and a lone "-" are all taken as
        // directories, so "-" names a directory called "-".
        if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
            out.Dirs.push_back(arg);
            continue;
        }
        // "--name VALUE" or "--name=VALUE"; false (with `error` set) when the value is missing.
        std::string value;
        // Matches the exact name, or the name followed by '='. "--sessionx" does not match
        // "--session", because byte 9 is 'x', not '='. When the name is the last word, it sets
        // `error` and returns false. The next word is taken as the value even if it starts with
        // '-', so "--lock --delete" locks a folder named "--delete".
        auto takes = [&](const char* name) {
            const size_t n = std::strlen(name);
            if (arg.compare(0, n, name) != 0 || (arg.size() > n && arg[n] != '='))
                return false;
            if (arg.size() > n) {
                value = arg.substr(n + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                error = std::string(name) + " needs a value";
                return false;
            }
            return true;
        };
        // Any second action is refused, the same one included: "--delete --trash" gives "(--delete
        // and --trash)", and "--delete --delete" fails too.
        auto setAction = [&](CliAction a) {
            if (out.Action != CliAction::None) {
                error = std::string("only one of --delete, --trash and --move-to may be given (") +
                    ActionName(out.Action) + " and " + ActionName(a) + ")";
                return false;
            }
            out.Action = a;
            return true;
        };
        // Stores `value`, which takes() has just filled, so this must run only after takes() has
        // succeeded. A second use is refused even when it names the same file.
        auto once = [&](std::optional<std::string>& field, const char* name) {
            if (field) {
                error = std::string(name) + " given twice";
                return false;
            }
            field = value;
            return true;
        };
        // "--" itself is not kept as a directory.
        if (arg == "--") {
            endOfOptions = true;
        } else if (arg == "--help" || arg == "-h") {
            out.Help = true;
        } else if (arg == "--version") {
            out.Version = true;
        } else if (arg == "--trust-hash") {
            out.TrustHash = true;
        } else if (arg == "--no-read-ahead") {
            out.ReadAhead = false;
        } else if (arg == "--show-hash") {
            out.ShowHash = true;
        } else if (arg == "--null" || arg == "-0") {
            out.NullTerminated = true;
        } else if (arg == "--delete") {
            if (!setAction(CliAction::Delete))
                return false;
        } else if (arg == "--trash") {
            if (!setAction(CliAction::Trash))
                return false;
        } else if (arg == "--dry-run") {
            out.DryRun = true;
        } else if (takes("--algo")) {
            if (value == "crc32")
                out.Algorithm = 0;
            else if (value == "murmur3")
                out.Algorithm = 1;
            else {
                error = "unknown algorithm '" + value + "'";
                return false;
            }
            out.AlgorithmGiven = true;
        } else if (takes("--lock")) {
            // An empty lock folder ("--lock=") is refused here, while the value is at hand.
            if (value.empty()) {
                error = "--lock needs a folder";
                return false;
            }
            out.Locks.push_back(value);
        } else if (takes("--keep")) {
            if (value == "first")
                out.Keep = CliKeep::First;
            else if (value == "newest")
                out.Keep = CliKeep::Newest;
            else if (value == "oldest")
                out.Keep = CliKeep::Oldest;
            else {
                error = "unknown --keep rule '" + value + "' (first, newest or oldest)";
                return false;
            }
            out.KeepGiven = true;
        } else if (takes("--move-to")) {
            if (!setAction(CliAction::Move))
                return false;
            // setAction has refused any earlier action, so MoveTo is assigned at most once.
            out.MoveTo = value;
        } else if (takes("--save-session")) {
            if (!once(out.SaveSession, "--save-session"))
                return false;
        } else if (takes("--session")) {
            if (!once(out.Session, "--session"))
                return false;
        } else {
            // A valued option given last without its value already has "needs a value" in `error`,
            // set by takes(). The later takes() calls do not match it, so that message is kept
            // instead of "unknown option".
            if (error.empty())
                error = "unknown option '" + arg + "'";
            return false;
        }
    }
    // This skips only the combination checks. Errors anywhere on the line still fail: "--help
    // --bogus" returns false, because the loop runs to the end.
    if (out.Help || out.Version)
        return true;
    return CheckCombination(out, error);
}
