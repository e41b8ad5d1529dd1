#pragma once
#include <optional>
#include <string>
#include <vector>

// What to do with the copies a scan (or a session file) marks.
enum class CliAction { None, Delete, Trash, Move };
// Which file of a group without a locked one stays.
enum class CliKeep { First, Newest, Oldest };

struct CliOptions {
    int Algorithm = 0;
    bool AlgorithmGiven = false;
    bool TrustHash = false;
    bool ReadAhead = true;
    bool ShowHash = false;
    bool NullTerminated = false;
    bool Help = false;
    bool Version = false;
    std::vector<std::string> Dirs;

    std::vector<std::string> Locks;
    CliKeep Keep = CliKeep::First;
    bool KeepGiven = false;
    CliAction Action = CliAction::None;
    std::string MoveTo;
    bool DryRun = false;
    std::optional<std::string> SaveSession;
    std::optional<std::string> Session;
};

// Parses the command line. On bad usage returns false with a one-line reason in `error`.
bool ParseCliOptions(int argc, char** argv, CliOptions& out, std::string& error);
const char* CliUsage();
