#pragma once
#include <string>
#include <string_view>

// Path text without touching the disk. A path is its bytes with '/' between the parts; a ':'
// or '\' is part of a name, and bytes >= 0x80 are never interpreted. On Windows '\' separates
// parts as well (the program writes '\', the user may type either), and a drive's root
// ("C:\") is a root like "/"; the examples below use '/'.
//
//   path     FileNamePart  FolderPart  ParentFolder
//   "/"      ""            "/"         "/"
//   "a"      "a"           ""          "."
//   "/a"     "a"           "/"         "/"
//   "a/b"    "b"           "a/"        "a"
//   "a/b/"   ""            "a/b/"      "a/b"
//   ""       ""            ""          "."

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char kPathSeparator = '/';
inline bool IsPathSeparator(char c) { return c == '/'; }
#endif
// A folder that has no parent: "/" (on Windows also "\\", "C:\\" and "C:/").
bool IsRootFolder(std::string_view path);

// The file-name part: the text after the last '/', the whole text when there is none.
std::string_view FileNamePart(std::string_view path);
// Everything before the file-name part, its last '/' kept, so FolderPart(p) + FileNamePart(p)
// is always p. What the results list shows in its Path column.
std::string_view FolderPart(std::string_view path);

// Owning copies of the two, for callers that keep or extend the text.
inline std::string ExtractFileName(std::string_view path) { return std::string(FileNamePart(path)); }
inline std::string FolderOf(std::string_view path) { return std::string(FolderPart(path)); }

// The folder to open to reach what `path` names: the text before the last '/', "/" for an entry
// of the root and "." for a bare name.
std::string ParentFolder(std::string_view path);
// ParentFolder and ExtractFileName at once ("/a/b" gives "/a" and "b").
void SplitFolderAndName(std::string_view path, std::string& folder, std::string& name);

// Letter case is folded for ASCII letters only; every other byte stays as it is, so paths that
// are not valid UTF-8 compare and change case without surprises.
inline char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
// Equal, ASCII letters compared without regard to case.
bool SameTextAscii(std::string_view a, std::string_view b);
// `text` begins with `prefix`, ASCII letters compared without regard to case.
bool StartsWithTextAscii(std::string_view text, std::string_view prefix);
