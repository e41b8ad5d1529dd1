#pragma once
#include <string>
#include <vector>

// The program's log files, all in the data folder under instance file names. Every write opens
// the file, appends whole lines ended by CR LF and closes it again. A write that fails (folder
// gone, file read-only, a directory or a FIFO in the file's place, disk full) is dropped without
// a word: these functions never throw, print or retry.

// Appends `line` to the error log (".log").
void AppendErrorLog(const std::string& line) noexcept;
// Error-log lines, stamped with the local time now: "yyyy-mm-dd hh:nn:ss | path | reason" and
// "yyyy-mm-dd hh:nn:ss | FATAL | message".
std::string FormatIoErrorLine(const std::string& path, const std::string& reason);
std::string FormatFatalErrorLine(const std::string& message);

// Appends a timing line to ".perf.log":
// "hh:nn:ss.zzz | +" delta "ms | total " total "ms | " message, both numbers right-aligned in
// six characters; delta is the time since the previous line, total the time since the first line
// after ResetPerfClock. Ticks come from GetTickCount and are subtracted in 32 bits.
void PerfLog(const std::string& message) noexcept;
// Makes the next PerfLog line the first one again (delta 0, total 0).
void ResetPerfClock() noexcept;

// Appends `lines` unchanged to the daily log "_yyyy-mm-dd.log", the date read at the moment of
// writing, so lines written after midnight go to the next day's file.
void AppendDailyLog(const std::vector<std::string>& lines) noexcept;

// True when something other than a folder exists at `path`. A symbolic link counts as itself,
// not as its target, so a dangling link still occupies its name. False on any error.
bool FileExistsLong(const std::string& path);
