#pragma once
#include "IniFile.h"

#include <cstdint>
#include <string>
#include <vector>

// One entry of the source directory list: the path as picked, and whether it is locked.
struct TDirSetting {
    std::string Path;
    bool Locked = false;
    bool operator==(const TDirSetting&) const = default;
};

// The window's own files that existed at start but could not be read. The window then runs with
// defaults and leaves such a file as it is at close, so that what it holds is not lost.
struct TUnreadAtStart {
    bool Settings = false;
    // Cleared when a scan produces a result: that result is then worth saving.
    bool Session = false;
};

// The option boxes and the hash choice as stored under "Options".
struct TOptionSettings {
    bool PlaySoundOnFinish = false;
    bool TelegramOnFinish = false;
    bool PlaySoundOnError = false;
    bool TelegramOnError = false;
    bool ShowGroupNumbers = false;
    int32_t HashAlgo = 0;
    // Off for a rotating disk, where reading several files at once makes the head seek. Read
    // from the settings file only; a user sets it there by hand.
    bool ReadAhead = true;
};

// Where the window was and how its panes and columns were sized, under "Window". Nothing is
// Valid until a window has saved it.
struct TWindowLayout {
    bool Valid = false;
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool Maximized = false;
    // Heights of the results and the log panel; widths of the result columns.
    std::vector<int32_t> Splitter;
    std::vector<int32_t> Columns;
    bool operator==(const TWindowLayout&) const = default;
};
TWindowLayout ReadWindowLayout(const TIniFile& ini);
void WriteWindowLayout(TIniFile& ini, const TWindowLayout& layout);

// A rectangle put back within the available screen area: no larger than the area, no smaller
// than the minimum, and moved inside it when it lies (partly) outside.
struct TRect {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TRect&) const = default;
};
TRect FitWithin(const TRect& wanted, const TRect& available, int32_t minWidth, int32_t minHeight);

// Values of "<prefix><i>" for 0 <= i < count, in index order, as the keys Dir0, Dir1, ... are
// meant. Only keys that exist are visited, so a huge "Count" costs nothing.
std::vector<std::pair<int32_t, std::string>> ReadIndexedValues(
    const TIniFile& ini, std::string_view section, std::string_view prefix, int32_t count);

// "Directories": entries in index order; empty paths and paths already listed (ASCII case
// folded) are skipped together with their lock flag.
std::vector<TDirSetting> ReadDirectoryList(const TIniFile& ini);
// "Options" as stored; HashAlgo is returned as read (the window maps bad values to 0).
TOptionSettings ReadOptions(const TIniFile& ini);
// "DirectoryHistory": non-empty entries in index order, duplicates and length as stored.
std::vector<std::string> ReadDirHistory(const TIniFile& ini);

// Replaces "Directories" (keys Count, Dir0, Locked0, Dir1, ...) and removes "Session". A path
// that the file cannot hold (a line break in it) is left out; returns how many were.
size_t WriteDirectoryList(TIniFile& ini, const std::vector<TDirSetting>& dirs);
void WriteOptions(TIniFile& ini, const TOptionSettings& options);
// Replaces "DirectoryHistory"; returns how many entries were left out as above.
size_t WriteDirHistory(TIniFile& ini, const std::vector<std::string>& history);
