#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The most-recent-first list of scanned directories, without widgets.

inline constexpr size_t kDirHistoryLimit = 30;

// Puts the scanned directories at the front of `history` in list order (an entry that already
// stands first keeps its letter case), keeps the older entries behind them and cuts the list
// to `limit`. Letter case is ignored when entries are compared. True when anything changed.
bool MoveScannedToFront(
    std::vector<std::string>& history, const std::vector<std::string>& scanned, size_t limit = kDirHistoryLimit);

// A path as a menu caption: "&" doubled so that it shows instead of marking a shortcut.
std::string MenuCaption(const std::string& path);
