/*
 * Reads and writes the settings file's sections: source folders with their locks, options, folder
 * history and window layout, plus fitting a window rectangle into a screen area. Lists are stored
 * as a Count key and keys such as "Dir0", "Dir1"; ReadIndexedValues is the one tolerant reader of
 * those keys, and each list writer erases its section first, so no stale key survives a shorter
 * list. Writers skip values that TIniFile::CanStore rejects and return how many they skipped.
 * WriteOptions leaves ReadAhead alone, so a hand-set value stays.
 */
#include "Settings.h"

#include "PathText.h"

#include <algorithm>
#include <map>

namespace {
constexpr std::string_view kDirectories = "Directories";
constexpr std::string_view kOptions = "Options";
constexpr std::string_view kHistory = "DirectoryHistory";
constexpr std::string_view kWindow = "Window";

// "10,20,30" to numbers; anything that is not a list of non-negative numbers gives nothing.
std::vector<int32_t> ReadNumberList(const std::string& text)
{
    std::vector<int32_t> numbers;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        // A missing comma gives npos, clamped to the end, so the last item runs to the end of the
        // text; for "10,20" the items are "10" (start 0) and "20" (start 3), then start becomes 6
        // and the loop stops.
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        // An empty item catches ",," and a trailing comma: "10," ends with start equal to size, so
        // the whole text gives nothing. At most 6 digits keeps stoi far from overflow.
        if (item.empty() || item.size() > 6 ||
            !std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        numbers.push_back(std::stoi(item));
        start = comma + 1;
    }
    return numbers;
}

std::string NumberList(const std::vector<int32_t>& numbers)
{
    std::string text;
    for (int32_t n : numbers)
        text += (text.empty() ? "" : ",") + std::to_string(n);
    return text;
}

std::string Key(std::string_view prefix, size_t i) { return std::string(prefix) + std::to_string(i); }
} // namespace

std::vector<std::pair<int32_t, std::string>> ReadIndexedValues(
    const TIniFile& ini, std::string_view section, std::string_view prefix, int32_t count)
{
    // The map sorts by index and keeps the first key met for an index, e.g. when "Dir3" and "dir3"
    // both exist.
    std::map<int32_t, std::string> found;
    // A zero, negative or missing Count ignores every indexed key.
    if (count <= 0)
        return {};
    for (const std::string& key : ini.ReadKeys(section)) {
        // The prefix is compared ignoring ASCII case; a key that is only the prefix has no index
        // and is skipped.
        if (key.size() <= prefix.size() || !SameTextAscii(std::string_view(key).substr(0, prefix.size()), prefix))
            continue;
        const std::string_view digits = std::string_view(key).substr(prefix.size());
        // "Dir" + i is written without leading zeros, so "Dir01" is some other key.
        if (digits.size() > 10 || (digits.size() > 1 && digits.front() == '0') ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int64_t index = std::stoll(std::string(digits));
        // At most 10 digits keeps stoll in range. An index at or beyond Count is dropped: with
        // Count=2, "Dir0" and "Dir5" give only index 0.
        if (index >= count || found.count(static_cast<int32_t>(index)))
            continue;
        found.emplace(static_cast<int32_t>(index), ini.ReadString(section, key, ""));
    }
    // Ascending by index; gaps are not filled, so an index may be missing from the result.
    return {found.begin(), found.end()};
}

std::vector<TDirSetting> ReadDirectoryList(const TIniFile& ini)
{
    std::vector<TDirSetting> dirs;
    const int32_t count = ini.ReadInteger(kDirectories, "Count", 0);
    // The first of two paths equal but for ASCII case wins; later ones are skipped with their
    // lock.
    for (auto& [i, path] : ReadIndexedValues(ini, kDirectories, "Dir", count)) {
        // A NUL or a line break cannot be part of what this file stores, so such a value is
        // debris, not a path.
        if (path.empty() || !TIniFile::CanStore(path) ||
            std::any_of(dirs.begin(), dirs.end(), [&](const TDirSetting& d) { return SameTextAscii(d.Path, path); }))
            continue;
        // The lock is read by the entry's stored index, so it stays with its own path even when
        // earlier entries were dropped.
        dirs.push_back({std::move(path), ini.ReadBool(kDirectories, Key("Locked", static_cast<size_t>(i)), false)});
    }
    return dirs;
}

TOptionSettings ReadOptions(const TIniFile& ini)
{
    TOptionSettings o;
    o.PlaySoundOnFinish = ini.ReadBool(kOptions, "PlaySoundOnFinish", false);
    o.TelegramOnFinish = ini.ReadBool(kOptions, "TelegramOnFinish", false);
    o.PlaySoundOnError = ini.ReadBool(kOptions, "PlaySoundOnError", false);
    o.TelegramOnError = ini.ReadBool(kOptions, "TelegramOnError", false);
    o.ShowGroupNumbers = ini.ReadBool(kOptions, "ShowGroupNumbers", false);
    o.HashAlgo = ini.ReadInteger(kOptions, "HashAlgo", 0);
    // Defaults to on, like the options box.
    o.ReadAhead = ini.ReadBool(kOptions, "ReadAhead", true);
    return o;
}

std::vector<std::string> ReadDirHistory(const TIniFile& ini)
{
    std::vector<std::string> history;
    const int32_t count = ini.ReadInteger(kHistory, "Count", 0);
    for (auto& [i, path] : ReadIndexedValues(ini, kHistory, "Dir", count))
        if (!path.empty() && TIniFile::CanStore(path))
            history.push_back(std::move(path));
    return history;
}

size_t WriteDirectoryList(TIniFile& ini, const std::vector<TDirSetting>& dirs)
{
    ini.EraseSection(kDirectories);
    ini.EraseSection("Session");
    std::vector<const TDirSetting*> kept;
    for (const TDirSetting& d : dirs)
        if (TIniFile::CanStore(d.Path))
            kept.push_back(&d);
    // Count is the number kept and indices are renumbered from 0, so a re-read sees no gaps.
    ini.WriteInteger(kDirectories, "Count", static_cast<int32_t>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i) {
        ini.WriteString(kDirectories, Key("Dir", i), kept[i]->Path);
        ini.WriteBool(kDirectories, Key("Locked", i), kept[i]->Locked);
    }
    return dirs.size() - kept.size();
}

void WriteOptions(TIniFile& ini, const TOptionSettings& o)
{
    ini.WriteBool(kOptions, "PlaySoundOnFinish", o.PlaySoundOnFinish);
    ini.WriteBool(kOptions, "TelegramOnFinish", o.TelegramOnFinish);
    ini.WriteBool(kOptions, "PlaySoundOnError", o.PlaySoundOnError);
    ini.WriteBool(kOptions, "TelegramOnError", o.TelegramOnError);
    ini.WriteBool(kOptions, "ShowGroupNumbers", o.ShowGroupNumbers);
    ini.WriteInteger(kOptions, "HashAlgo", o.HashAlgo);
}

size_t WriteDirHistory(TIniFile& ini, const std::vector<std::string>& history)
{
    ini.EraseSection(kHistory);
    std::vector<const std::string*> kept;
    for (const std::string& h : history)
        if (TIniFile::CanStore(h))
            kept.push_back(&h);
    ini.WriteInteger(kHistory, "Count", static_cast<int32_t>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        ini.WriteString(kHistory, Key("Dir", i), *kept[i]);
    return history.size() - kept.size();
}

TWindowLayout ReadWindowLayout(const TIniFile& ini)
{
    TWindowLayout l;
    l.Width = ini.ReadInteger(kWindow, "Width", 0);
    l.Height = ini.ReadInteger(kWindow, "Height", 0);
    // A width or height of zero or less means no usable layout: the default, with Valid false, is
    // returned and no other key is read.
    if (l.Width <= 0 || l.Height <= 0)
        return {};
    l.Valid = true;
    l.Left = ini.ReadInteger(kWindow, "Left", 0);
    l.Top = ini.ReadInteger(kWindow, "Top", 0);
    l.Maximized = ini.ReadBool(kWindow, "Maximized", false);
    l.Splitter = ReadNumberList(ini.ReadString(kWindow, "Panes", ""));
    l.Columns = ReadNumberList(ini.ReadString(kWindow, "Columns", ""));
    return l;
}

void WriteWindowLayout(TIniFile& ini, const TWindowLayout& l)
{
    // With no valid layout the section stays erased, so a later read finds width 0 and again
    // reports an invalid layout.
    ini.EraseSection(kWindow);
    if (!l.Valid)
        return;
    ini.WriteInteger(kWindow, "Left", l.Left);
    ini.WriteInteger(kWindow, "Top", l.Top);
    ini.WriteInteger(kWindow, "Width", l.Width);
    ini.WriteInteger(kWindow, "Height", l.Height);
    ini.WriteBool(kWindow, "Maximized", l.Maximized);
    ini.WriteString(kWindow, "Panes", NumberList(l.Splitter));
    ini.WriteString(kWindow, "Columns", NumberList(l.Columns));
}

TRect FitWithin(const TRect& wanted, const TRect& area, int32_t minWidth, int32_t minHeight)
{
    TRect r = wanted;
    // Shrinks to the area, then grows to the minimum but never past the area: wanted 300, minimum
    // 400, area 1000 gives 400.
    r.Width = std::max(std::min(r.Width, area.Width), std::min(minWidth, area.Width));
    r.Height = std::max(std::min(r.Height, area.Height), std::min(minHeight, area.Height));
    // Width is now at most the area's, so the range is ordered and the rectangle ends up inside:
    // Left 900 with width 400 in an area from 0 to 1000 becomes 600.
    r.Left = std::clamp(r.Left, area.Left, area.Left + area.Width - r.Width);
    r.Top = std::clamp(r.Top, area.Top, area.Top + area.Height - r.Height);
    return r;
}
