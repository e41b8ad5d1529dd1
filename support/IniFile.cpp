/*
 * Keeps an INI file in memory as ordered sections of key and raw-value pairs. The constructor
 * reads and parses the file. The Read methods look up names with SameTextAscii and strip one pair
 * of surrounding quotes. The Write methods validate and quote a value, then replace a matching
 * entry or append a new one. UpdateFile writes the whole text back. Comment lines and lines that
 * do not parse are not kept, so a rewrite drops them. Integers may be decimal or '$'/'0x' hex.
 */
#include "IniFile.h"

#include "FileWrite.h"
#include "FileRead.h"

#include "PathText.h"
#include "Errors.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>

namespace {
// Every control byte and space counts as blank. Bytes of 0x80 and above do not, because of the
// unsigned cast.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Values are quoted when Trim or Unquote on reading would otherwise change them. " a" is stored as
// "\" a\"", and "\"x\"" is stored with one more pair of quotes so the inner ones survive.
bool NeedsQuotes(std::string_view v)
{
    if (v.empty())
        return false;
    if (IsBlank(v.front()) || IsBlank(v.back()))
        return true;
    return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

std::string_view Unquote(std::string_view raw)
{
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        return raw.substr(1, raw.size() - 2);
    return raw;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Accepts an optional sign, then decimal digits or 1 to 8 hex digits after '$' or "0x". The result
// must fit int32; no blanks or other bytes are allowed.
bool ParseIniInteger(std::string_view t, int32_t& value)
{
    if (t.empty())
        return false;
    bool negative = false;
    if (t.front() == '-' || t.front() == '+') {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty())
        return false;
    size_t digits = 0;
    if (t.front() == '$')
        digits = 1;
    else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        digits = 2;
    if (digits) {
        t.remove_prefix(digits);
        if (t.empty() || t.size() > 8)
            return false;
        uint32_t v = 0;
        for (char c : t) {
            const int d = HexDigit(c);
            if (d < 0)
                return false;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        // The negation happens in unsigned arithmetic, so the bits wrap. "-$1" becomes 0xFFFFFFFF,
        // stored as -1, and "$FFFFFFFF" alone is also -1.
        value = static_cast<int32_t>(negative ? 0u - v : v);
        return true;
    }
    int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // The bound INT32_MAX+1 lets "-2147483648" through, and the check after the sign rejects
        // "2147483648". Stopping early also keeps v from overflowing on a long digit string.
        if (v > static_cast<int64_t>(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

TIniFile::TIniFile(std::string path) : FPath(std::move(path))
{
    std::string text;
    FLoadError = ReadRegularFile(FPath, kMaxFileSize, text);
    // Any other read error stays in FLoadError, and the object then starts empty.
    if (FLoadError == ENOENT)
        FLoadError = 0; // a missing file is an empty one
    SetText(text);
}

void TIniFile::SetText(std::string_view text)
{
    FSections.clear();
    Section* current = nullptr;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = Trim(text.substr(0, eol));
        // The line, together with its '\n', is taken off the front. A final line without '\n' ends
        // the loop; a trailing '\r' is removed by Trim because it counts as blank.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            // A section that appears twice is one section.
            current = FindSection(name);
            if (!current) {
                FSections.push_back(Section {std::string(name), {}});
                current = &FSections.back();
            }
            continue;
        }
        const size_t eq = line.find('=');
        // Entries before the first section header, and lines without '=', are dropped.
        if (!current || eq == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, eq));
        if (key.empty())
            continue;
        // The value is kept raw after trimming, quotes included, and is unquoted only on reading.
        current->Entries.push_back(Entry {std::string(key), std::string(Trim(line.substr(eq + 1)))});
    }
}

// Every line ends in "\r\n" and each section is followed by a blank line. Values go out in their
// stored raw form, so quoting survives the round trip.
std::string TIniFile::ToText() const
{
    std::string out;
    for (const Section& s : FSections) {
        out += '[';
        out += s.Name;
        out += "]\r\n";
        for (const Entry& e : s.Entries) {
            out += e.Key;
            out += '=';
            out += e.Raw;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const
{
    for (const Section& s : FSections)
        if (SameTextAscii(s.Name, name))
            return &s;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name)
{
    // The const lookup is reused and its result is handed back without const, since the object
    // itself is not const here.
    return const_cast<Section*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

const TIniFile::Entry* TIniFile::FindEntry(std::string_view section, std::string_view key) const
{
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    for (const Entry& e : s->Entries)
        if (SameTextAscii(e.Key, key))
            return &e;
    return nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindEntry(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadKeys(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->Entries)
            keys.push_back(e.Key);
    return keys;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const Entry* e = FindEntry(section, key);
    return std::string(e ? Unquote(e->Raw) : def);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    const Entry* e = FindEntry(section, key);
    int32_t v = 0;
    return e && ParseIniInteger(Unquote(e->Raw), v) ? v : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    const Entry* e = FindEntry(section, key);
    int32_t v = 0;
    // Any number other than 0 reads as true. Text such as "true" does not parse, so the default is
    // returned.
    return e && ParseIniInteger(Unquote(e->Raw), v) ? v != 0 : def;
}

bool TIniFile::CanStore(std::string_view value)
{
    // The view is built with an explicit length of 3 so that the NUL byte is part of the set.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string_view tkey = Trim(key);
    // Besides line breaks, this refuses a key that is blank or contains '=', and a section name
    // that has blanks at its ends or contains ']'.
    if (!CanStore(section) || !CanStore(key) || !CanStore(value) || tkey.empty() ||
        tkey.find('=') != std::string_view::npos || Trim(section) != section ||
        section.find(']') != std::string_view::npos)
        throw TwinsiftError("A value with a line break cannot be stored in " + FPath);
    std::string raw = NeedsQuotes(value) ? "\"" + std::string(value) + "\"" : std::string(value);
    Section* s = FindSection(section);
    if (!s) {
        FSections.push_back(Section {std::string(section), {}});
        s = &FSections.back();
    }
    // Replacing an entry keeps its position and the key's existing spelling.
    for (Entry& e : s->Entries)
        if (SameTextAscii(e.Key, tkey)) {
            e.Raw = std::move(raw);
            return;
        }
    s->Entries.push_back(Entry {std::string(tkey), std::move(raw)});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(std::string_view section)
{
    // Every section whose name matches is removed, together with all of its entries.
    std::erase_if(FSections, [&](const Section& s) { return SameTextAscii(s.Name, section); });
}

int TIniFile::UpdateFile() const
{
    // What could not be read would be lost by the rewrite: its sections, unknown ones too.
    if (FLoadError)
        return FLoadError;
    // The whole file is written from ToText, so entries and sections not in memory are not kept.
    return ReplaceFileContents(FPath, ToText());
}
