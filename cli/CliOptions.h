#pragma once
#include <string>
#include <vector>

struct CliOptions {
    int Algorithm = 0;
    bool TrustHash = false;
    bool ShowHash = false;
    bool NullTerminated = false;
    bool Help = false;
    bool Version = false;
    std::vector<std::string> Dirs;
};

// Parses the command line. On bad usage returns false with a one-line reason in `error`.
bool ParseCliOptions(int argc, char** argv, CliOptions& out, std::string& error);
const char* CliUsage();
