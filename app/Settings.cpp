#include "Settings.h"

#include "PathText.h"

#include <algorithm>
#include <map>

namespace {
constexpr std::string_view kDirectories = "Directories";
constexpr std::string_view kOptions = "Options";
constexpr std::string_view kHistory = "DirectoryHistory";

std::string Key(std::string_view prefix, size_t i) { return std::string(prefix) + std::to_string(i); }
} // namespace

std::vector<std::pair<int32_t, std::string>> ReadIndexedValues(
    const TIniFile& ini, std::string_view section, std::string_view prefix, int32_t count)
{
    std::map<int32_t, std::string> found;
    if (count <= 0)
        return {};
    for (const std::string& key : ini.ReadKeys(section)) {
        if (key.size() <= prefix.size() || !SameTextAscii(std::string_view(key).substr(0, prefix.size()), prefix))
            continue;
        const std::string_view digits = std::string_view(key).substr(prefix.size());
        // "Dir" + i is written without leading zeros, so "Dir01" is some other key.
        if (digits.size() > 10 || (digits.size() > 1 && digits.front() == '0') ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int64_t index = std::stoll(std::string(digits));
        if (index >= count || found.count(static_cast<int32_t>(index)))
            continue;
        found.emplace(static_cast<int32_t>(index), ini.ReadString(section, key, ""));
    }
    return {found.begin(), found.end()};
}

std::vector<TDirSetting> ReadDirectoryList(const TIniFile& ini)
{
    std::vector<TDirSetting> dirs;
    const int32_t count = ini.ReadInteger(kDirectories, "Count", 0);
    for (auto& [i, path] : ReadIndexedValues(ini, kDirectories, "Dir", count)) {
        // A NUL or a line break cannot be part of what this file stores, so such a value is
        // debris, not a path.
        if (path.empty() || !TIniFile::CanStore(path) ||
            std::any_of(dirs.begin(), dirs.end(), [&](const TDirSetting& d) { return SameTextAscii(d.Path, path); }))
            continue;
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
