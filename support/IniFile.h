#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads "0x"/"$" hexadecimal or signed decimal text that fits 32 bits. False for anything else
// (empty, blanks inside, overflow). Hexadecimal above 0x7FFFFFFF wraps to a negative value.
bool ParseIniInteger(std::string_view text, int32_t& value);

// The program's INI files (the settings and the Telegram configuration): read whole into memory,
// changed there, written back whole.
//
// Sections and keys compare without regard to ASCII letter case and keep their order; sections
// and keys nobody asks about survive a write unchanged. Comment lines (";") and lines outside a
// section are dropped. A value with blanks at either end is written in double quotes, which a
// read removes again, so such a value reads back exactly. Main-thread only; no locking.
class TIniFile {
public:
    // Larger files are not read: a settings file of that size is not one of ours.
    static constexpr size_t kMaxFileSize = 64u << 20;

    // Reads `path`. A missing, unreadable or oversized file (or a folder) gives an empty store;
    // LoadError() then tells why (0 for a missing file).
    explicit TIniFile(std::string path);
    // An empty store bound to no file, for text read by other means (see SetText).
    TIniFile() = default;

    const std::string& FileName() const { return FPath; }
    int LoadError() const { return FLoadError; }

    // Replaces the store with the parse of `text`.
    void SetText(std::string_view text);
    // The file as it would be written: each section, its keys, an empty line; CR LF line ends.
    std::string ToText() const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadKeys(std::string_view section) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // Any integer other than 0 is true; a value that is no integer gives `def`.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // True when WriteString can store `value` so that it reads back exactly: no CR, LF or NUL.
    static bool CanStore(std::string_view value);
    // Throws TwinsiftError when the key or the value cannot be stored (see CanStore).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void EraseSection(std::string_view section);

    // Replaces the file through a temporary file in the same folder and a rename, so a crash
    // never leaves half a file (see ReplaceFileContents: an existing file keeps its mode, a new
    // one is 0600, a link is written through only between files of this user). Returns 0 or
    // the errno of the step that failed; on failure the old file is untouched and no temporary
    // file is left. A file that existed but could not be read is never replaced: LoadError()
    // is returned instead.
    int UpdateFile() const;

private:
    struct Entry {
        std::string Key;
        std::string Raw; // value as it stands in the file
    };
    struct Section {
        std::string Name;
        std::vector<Entry> Entries;
    };
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    const Entry* FindEntry(std::string_view section, std::string_view key) const;

    std::string FPath;
    int FLoadError = 0;
    std::vector<Section> FSections;
};
