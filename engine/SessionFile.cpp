/*
 * Saves a finder's duplicate groups as a text session file, loads them back into a new CRC32
 * finder, and prunes records from a finder's result. The file holds a header of the magic and the
 * hash algorithm name, then the group count, then each group as a file-count line followed by one
 * TAB-separated line per file, all ending in CR LF. A file line holds the path, size, two hashes,
 * three identity parts, the mark, two times and the byte-confirmed flag. Loading also accepts an
 * older header-less layout and shorter lines, and drops repeated paths or identities and any group
 * left below two files. TResultPruner maps each record to its group slot, nulls removed slots,
 * dissolves groups that fall below two, and hands everything to the finder once, on Commit.
 */
#include "SessionFile.h"

#include "Errors.h"
#include "FileRead.h"
#include "FileWrite.h"
#include "Hash.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace {

// Written as the first header field; the loader does not compare it and only tests whether the
// first line is a number.
constexpr std::string_view kMagic = "TSDUPSESSION2";
// Far above the session of millions of files, far below what would exhaust memory.
constexpr int64_t kSessionSizeLimit = int64_t(2) << 30;

// Both values are widened to unsigned long long, so formats must use %llu; `b` is ignored when the
// format has one placeholder.
std::string Format(const char* fmt, size_t a, size_t b = 0)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    return buf;
}

void Log(const TSessionLog& log, const std::string& line)
{
    if (log)
        log(line);
}

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int err)
{
    throw TwinsiftError(what + " " + path + ": " + ErrnoText(err));
}

// A TAB, CR or LF in a path would break the field or line split, so such files are left out on
// save.
bool Saveable(const std::string& path) { return path.find_first_of("\t\r\n") == std::string::npos; }

// 24 bytes hold the 20 digits of the largest uint64_t.
void AppendUnsigned(std::string& out, uint64_t v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendSigned(std::string& out, int64_t v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Strict form of the number rule: true only for optional blanks, sign and digits that fit.
bool TryNumber(std::string_view text, int64_t& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    text.remove_prefix(i);
    // "+-5" is rejected here, because from_chars would accept "-5" once the plus is gone; " +42"
    // gives 42, and "12x" or "42 " fail.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-')
            return false;
    }
    // from_chars takes a minus sign itself and rejects a second sign or anything trailing.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

uint32_t Unsigned32(std::string_view text)
{
    const int64_t v = SessionNumber(text);
    // Values out of range become 0: "4294967296" and "-1" both give 0.
    return v >= 0 && v <= 0xFFFFFFFFll ? static_cast<uint32_t>(v) : 0;
}

std::string_view TrimControls(std::string_view s)
{
    // Every byte up to the space is trimmed from both ends, including TAB, CR and NUL.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// CR LF, LF and CR each end a line; a last line without an ending still counts.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        // "a\r\nb\rc\n" gives "a", "b", "c", and "\n\n" gives two empty lines.
        lines.push_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The first `max` TAB-separated fields; `count` is the number of fields the line really has,
// up to `max` (n TABs give n + 1 fields, empty ones included).
size_t SplitFields(std::string_view line, std::string_view* fields, size_t max)
{
    size_t count = 0;
    size_t start = 0;
    // When `max` is reached, the last field keeps the rest of the line, further TABs included:
    // "a\tb\tc" with max 2 gives "a" and "b\tc".
    while (count < max) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields[count++] = line.substr(start);
            break;
        }
        fields[count++] = line.substr(start, tab - start);
        start = tab + 1;
    }
    return count;
}

struct Identity {
    uint32_t Volume, High, Low;
    bool operator==(const Identity&) const = default;
};
struct IdentityHash {
    size_t operator()(const Identity& id) const
    {
        // Volume and high part are packed into 64 bits, multiplied by a fixed constant and XORed
        // with the low part.
        return std::hash<uint64_t>()(
            (static_cast<uint64_t>(id.Volume) << 32 | id.High) * 0x9E3779B97F4A7C15ull ^ id.Low);
    }
};

std::string ReadSessionBytes(const std::string& path, bool& found)
{
    std::string data;
    bool opened = false;
    // Only a regular file is read: a device or FIFO in its place would never end (a link to
    // /dev/zero hung the start).
    const int err = ReadRegularFile(path, kSessionSizeLimit, data, &opened);
    // Only a missing file that was never opened counts as not found; that case returns empty
    // without throwing.
    found = err != ENOENT || opened;
    if (err && found)
        ThrowIo(opened ? "Cannot read session file" : "Cannot open session file", path, err);
    return data;
}

} // namespace

int64_t SessionNumber(std::string_view text)
{
    int64_t v = 0;
    return TryNumber(text, v) ? v : 0;
}

std::string SessionLoadedText(size_t groups, bool hashesValid)
{
    return hashesValid ? Format("Previous scan session loaded (%llu duplicate groups).", groups)
                       : Format("Previous scan session loaded (%llu duplicate groups; Hash column cleared - saved by "
                                "a different hash algorithm).",
                             groups);
}

std::string BuildSessionText(const TDupFinder& finder, TSessionSaveResult& stats)
{
    stats = {};
    std::string body;
    std::vector<const TFileRecord*> files;
    for (const auto& group : finder.Groups()) {
        files.clear();
        for (const TFileRecord* rec : group->Files) {
            // Null slots, left by TResultPruner, are skipped without counting as left out.
            if (!rec)
                continue;
            if (Saveable(rec->Path()))
                files.push_back(rec);
            else
                ++stats.FilesLeftOut;
        }
        if (files.size() < 2) {
            // This is true when saveable files are fewer than slots; a group of 3 with 2
            // unsaveable paths adds 1 group and 2 + 1 files left out.
            if (files.size() != group->Files.size()) {
                ++stats.GroupsLeftOut;
                stats.FilesLeftOut += files.size();
            }
            // A group that was already below two files is not a duplicate group: not saved.
            continue;
        }
        ++stats.Groups;
        AppendUnsigned(body, files.size());
        body += "\r\n";
        for (const TFileRecord* rec : files) {
            // Folder() and FileName() are joined to form the full path.
            body += rec->Folder();
            body += rec->FileName();
            body += '\t';
            AppendSigned(body, rec->Size);
            body += '\t';
            AppendUnsigned(body, rec->QuickHash);
            body += '\t';
            AppendUnsigned(body, rec->FullHash);
            body += '\t';
            AppendUnsigned(body, rec->VolumeSerial);
            body += '\t';
            AppendUnsigned(body, rec->FileIndexHigh);
            body += '\t';
            AppendUnsigned(body, rec->FileIndexLow);
            body += rec->Marked ? "\t1\t" : "\t0\t";
            // Added after the original eight fields, which older readers take alone.
            AppendSigned(body, rec->ModTimeNs);
            body += '\t';
            AppendSigned(body, rec->ChangeTimeNs);
            // The group's flag is repeated on each file line; the loader confirms a group only if
            // every line says 1.
            body += group->ByteConfirmed ? "\t1\r\n" : "\t0\r\n";
        }
        stats.Lines += 1 + files.size();
    }
    // With no groups, the text is empty and SaveSessionFile deletes the file instead.
    if (stats.Groups == 0)
        return {};
    std::string text;
    text.reserve(body.size() + 48);
    text += kMagic;
    text += '\t';
    // Any algorithm other than Murmur3 is written under the CRC32 name.
    text += HashAlgorithmNames[finder.Algorithm() == kAlgoMurmur3 ? kAlgoMurmur3 : kAlgoCrc32];
    text += "\r\n";
    AppendUnsigned(text, stats.Groups);
    text += "\r\n";
    text += body;
    // The two header lines count too.
    stats.Lines += 2;
    return text;
}

TSessionSaveResult SaveSessionFile(const std::string& path, const TDupFinder* finder, const TSessionLog& log)
{
    Log(log, "SaveSessionToFile: start");
    TSessionSaveResult stats;
    const std::string text = finder ? BuildSessionText(*finder, stats) : std::string();
    // Deleting the file means no older session is loaded next time.
    if (text.empty()) {
        if (const int err = RemoveFileIfPresent(path))
            ThrowIo("Cannot delete session file", path, err);
        Log(log, "SaveSessionToFile: nothing to save, done");
        return stats;
    }
    Log(log, Format("SaveSessionToFile: built %llu lines in memory (%llu groups)", stats.Lines, stats.Groups));

    if (const int err = ReplaceFileContents(path, text))
        ThrowIo("Cannot write session file", path, err);
    stats.Written = true;
    Log(log, "SaveSessionToFile: written to disk, done");
    return stats;
}

TSessionLoadResult LoadSessionFile(const std::string& path, const TPathTest& isPathLocked, const TSessionLog& log)
{
    Log(log, "LoadSessionFromFile: start");
    TSessionLoadResult result;
    const std::string data = ReadSessionBytes(path, result.FileFound);
    if (!result.FileFound) {
        Log(log, "LoadSessionFromFile: no session file, done");
        return result;
    }
    const std::vector<std::string_view> lines = SplitLines(data);
    result.Lines = lines.size();
    Log(log, Format("LoadSessionFromFile: read %llu lines from disk", lines.size()));
    if (lines.empty())
        return result;

    // A first line that is a plain count is the older layout without a header.
    size_t pos = 0;
    int64_t firstNumber = 0;
    // A non-negative count is the older layout: hashes are treated as invalid, and pos stays 0 so
    // this same line is read as the group count.
    if (TryNumber(TrimControls(lines[0]), firstNumber) && firstNumber >= 0) {
        result.HashesValid = false;
    } else {
        std::string_view header[2];
        const size_t n = SplitFields(lines[0], header, 2);
        // Hashes are kept only when the header names CRC32, the algorithm of the loaded finder; a
        // header without a TAB keeps none.
        result.HashesValid = n >= 2 && header[1] == HashAlgorithmNames[kAlgoCrc32];
        pos = 1;
    }
    const int64_t groupCount = pos < lines.size() ? SessionNumber(lines[pos]) : 0;
    ++pos;
    // An unparsable or non-positive count returns a found file with no finder.
    if (groupCount <= 0)
        return result;

    result.Finder = std::make_unique<TDupFinder>(kAlgoCrc32);
    TDupFinder& finder = *result.Finder;
    // The same file twice would let an action delete what it takes for a second copy.
    std::unordered_set<std::string_view> seenPaths;
    std::unordered_set<Identity, IdentityHash> seenIds;
    // The line count bounds the number of distinct paths and identities.
    seenPaths.reserve(lines.size());
    seenIds.reserve(lines.size());
    std::vector<std::unique_ptr<TFileRecord>> groupFiles;
    // Records of one folder share it, as after a scan.
    TFolderTable folders;

    for (int64_t g = 0; g < groupCount && pos < lines.size(); ++g) {
        const int64_t fileCount = SessionNumber(lines[pos++]);
        // A count of 1 skips its single line; 0 or a negative count skips nothing.
        if (fileCount <= 1) {
            if (fileCount == 1 && pos < lines.size())
                ++pos;
            continue;
        }
        groupFiles.clear();
        // Byte-confirmed only when every line of the group says so; older files never do.
        bool confirmed = true;
        for (int64_t i = 0; i < fileCount && pos < lines.size(); ++i) {
            std::string_view f[11];
            const size_t n = SplitFields(lines[pos++], f, 11);
            // A short line still uses up one of the group's slots but is not counted in
            // FilesDropped.
            if (n < 7)
                continue;
            const Identity id {Unsigned32(f[4]), Unsigned32(f[5]), Unsigned32(f[6])};
            const bool knownId = id.Volume != 0 || id.High != 0 || id.Low != 0;
            // Paths are always checked for repeats, identities only when some part is non-zero;
            // the views point into `data`, which outlives both sets.
            if (f[0].empty() || f[0].find('\0') != std::string_view::npos || seenPaths.count(f[0]) ||
                (knownId && seenIds.count(id))) {
                ++result.FilesDropped;
                continue;
            }
            seenPaths.insert(f[0]);
            if (knownId)
                seenIds.insert(id);
            auto rec = TFileRecord::FromPath(f[0], folders);
            rec->Size = SessionNumber(f[1]);
            if (result.HashesValid) {
                rec->QuickHash = static_cast<uint32_t>(SessionNumber(f[2]));
                rec->FullHash = static_cast<uint32_t>(SessionNumber(f[3]));
            }
            rec->VolumeSerial = id.Volume;
            rec->FileIndexHigh = id.High;
            rec->FileIndexLow = id.Low;
            // Lines with only seven fields load unmarked, and without the two times.
            rec->Marked = n >= 8 && SessionNumber(f[7]) != 0;
            if (n >= 10) {
                rec->ModTimeNs = SessionNumber(f[8]);
                rec->ChangeTimeNs = SessionNumber(f[9]);
            }
            // A group of 3 with one line of only 10 fields loads unconfirmed.
            confirmed = confirmed && n >= 11 && SessionNumber(f[10]) == 1;
            // A path the test reports as locked never loads marked.
            if (rec->Marked && isPathLocked && isPathLocked(rec->Path()))
                rec->Marked = false;
            groupFiles.push_back(std::move(rec));
        }
        // One file alone is no duplicate: showing it would let an action remove the only copy.
        if (groupFiles.size() < 2) {
            result.FilesDropped += groupFiles.size();
            for (const auto& rec : groupFiles) {
                // Taking the files back out of the seen sets lets the same file still load in a
                // later group.
                seenPaths.erase(rec->Path());
                seenIds.erase(Identity {rec->VolumeSerial, rec->FileIndexHigh, rec->FileIndexLow});
            }
            continue;
        }
        auto group = std::make_unique<TDuplicateGroup>();
        group->ByteConfirmed = confirmed;
        group->Files.reserve(groupFiles.size());
        for (auto& rec : groupFiles)
            group->Files.push_back(&finder.AdoptRecord(std::move(rec)));
        finder.AdoptGroup(std::move(group));
    }
    Log(log,
        Format("LoadSessionFromFile: parsed into memory (%llu groups, %llu files)", finder.Groups().size(),
            finder.Files().size()));
    if (finder.Groups().empty())
        Log(log, "LoadSessionFromFile: no groups to show, done");
    return result;
}

TResultPruner::TResultPruner(TDupFinder& finder) : FFinder(finder)
{
    const size_t groups = finder.Groups().size();
    FLive.resize(groups);
    FDissolved.assign(groups, false);
    for (size_t g = 0; g < groups; ++g) {
        const auto& files = finder.Groups()[g]->Files;
        FLive[g] = files.size();
        for (size_t i = 0; i < files.size(); ++i)
            FSlots[files[i]] = Slot {g, i, false};
    }
}

TResultPruner::TRemoval TResultPruner::Remove(TFileRecord* rec)
{
    TRemoval removal;
    const auto it = FSlots.find(rec);
    // Once committed, or for an unknown or already removed record, an empty removal is returned.
    if (FCommitted || it == FSlots.end() || it->second.Gone)
        return removal;
    Slot& slot = it->second;
    auto& files = FFinder.Groups()[slot.Group]->Files;
    slot.Gone = true;
    // The slot is nulled rather than erased, so the stored positions of other records stay valid.
    files[slot.Index] = nullptr;
    FReleased.push_back(rec);
    removal.Released.push_back(rec);
    // In a group of 3, the first removal leaves 2 and returns; the second leaves 1 and dissolves
    // the group, releasing the last file as well.
    if (--FLive[slot.Group] >= 2)
        return removal;

    // Below two files the group is no duplicate any more: its last file leaves the result too.
    removal.GroupDissolved = true;
    FDissolved[slot.Group] = true;
    for (TFileRecord*& other : files) {
        if (!other)
            continue;
        FSlots[other].Gone = true;
        FReleased.push_back(other);
        removal.Released.push_back(other);
        other = nullptr;
    }
    FLive[slot.Group] = 0;
    return removal;
}

void TResultPruner::Commit()
{
    // A second Commit does nothing, and Remove also stops acting after the first.
    if (FCommitted)
        return;
    FCommitted = true;
    if (FReleased.empty())
        return;
    // The vector is cleared after the move so that it is left in a known empty state.
    FFinder.PruneResult(FDissolved, std::move(FReleased));
    FReleased.clear();
}
