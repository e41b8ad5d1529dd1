#pragma once
#include <functional>
#include <string>

struct TDuplicateGroup;
struct TIoError;

// What a finder reports while it works. Each event is called on the thread that runs the
// finder, and only when assigned.
struct TFinderEvents {
    std::function<void(int)> OnOverallProgress;
    std::function<void(int)> OnFileProgress;
    std::function<void(const std::string&)> OnStatus;
    std::function<void(const std::string&)> OnCurrentFile;
    std::function<void(TDuplicateGroup*, int)> OnGroupFound;
    std::function<void(const std::string&)> OnEta;
    std::function<void(const std::string&)> OnFilesLeft;
    std::function<void(const std::string&)> OnNotice;
    // A file that could not be opened; the scan goes on (or stops, for the codes that mean the
    // whole source is gone).
    std::function<void(const TIoError&)> OnIoError;
    // A folder (a root included) that could not be listed: its path and the errno. The walk
    // goes on without it.
    std::function<void(const std::string&, int)> OnFolderError;
};
