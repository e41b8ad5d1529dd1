// A small program that the support tests start as a separate process (as another user, from
// another path, several at once) to see what a real start of the program would decide.
#include "DataFolder.h"
#include "InstanceLock.h"
#include "LogFiles.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {
void Print(const std::string& key, const std::string& value) { std::cout << key << "=" << value << "\n" << std::flush; }

int DataFolderCommand()
{
    Print("exe", GetExeFolder());
    Print("data", GetDataFolder());
    Print("ini", GetSharedFilePath(".ini"));
    Print("fallback", IsDataFolderFallback() ? "1" : "0");
    return 0;
}

// Reports its suffix, then holds the instance lock until its input ends; "again" asks for the
// suffix once more.
int InstanceCommand()
{
    Print("session", GetInstanceFilePath(".dupsession"));
    Print("ini", GetSharedFilePath(".ini"));
    const std::string suffix = GetInstanceSuffix();
    Print("lock", HeldInstanceLockPath());
    Print("suffix", suffix);
    std::string line;
    while (std::getline(std::cin, line))
        if (line == "again")
            Print("suffix", GetInstanceSuffix());
    return 0;
}

int LogsCommand(const std::string& folder)
{
    SetDataFolderForTesting(folder);
    AppendErrorLog(FormatFatalErrorLine("helper"));
    ResetPerfClock();
    PerfLog("Helper: start");
    AppendDailyLog({"00:00:00  helper"});
    Print("alive", "1");
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "datafolder")
        return DataFolderCommand();
    if (command == "instance")
        return InstanceCommand();
    if (command == "logs" && argc > 2)
        return LogsCommand(argv[2]);
    std::fprintf(stderr, "usage: %s datafolder | instance | logs FOLDER\n", argv[0]);
    return 2;
}
