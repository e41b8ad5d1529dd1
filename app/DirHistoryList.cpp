/*
 * Widget-free list operations behind the directory history: reordering it after a scan and turning
 * a path into a menu caption.
 */
#include "DirHistoryList.h"

#include "PathText.h"

#include <algorithm>

bool MoveScannedToFront(std::vector<std::string>& history, const std::vector<std::string>& scanned, size_t limit)
{
    bool changed = false;
    // Walking the scanned list backwards and inserting each entry at the front leaves the entries
    // in list order: history {B,A,C} with scanned {A,D} becomes {D,B,A,C}, then {A,D,B,C}.
    for (auto it = scanned.rbegin(); it != scanned.rend(); ++it) {
        const auto found =
            std::find_if(history.begin(), history.end(), [&](const std::string& h) { return SameTextAscii(h, *it); });
        if (found == history.begin() && found != history.end())
            continue;
        if (found != history.end())
            history.erase(found);
        history.insert(history.begin(), *it);
        changed = true;
    }
    if (history.size() > limit) {
        history.resize(limit);
        changed = true;
    }
    return changed;
}

std::string MenuCaption(const std::string& path)
{
    std::string caption;
    caption.reserve(path.size());
    for (char c : path) {
        caption += c;
        if (c == '&')
            caption += '&';
    }
    return caption;
}
