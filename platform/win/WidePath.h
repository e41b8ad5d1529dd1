#pragma once
#include <string>
#include <string_view>

// Paths are UTF-8 text inside the program and UTF-16 at every Win32 call; the two meet here only.

// UTF-8 to UTF-16; a byte that is not UTF-8 becomes U+FFFD.
std::wstring WideText(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8Text(std::wstring_view text);

// The long form of `path` for a Win32 call: made absolute, '/' turned into '\', and prefixed
// "\\?\" ("\\?\UNC\server\share\..." for "\\server\share\..."), so that no length limit and no
// further name rewriting applies. A path already in that form is kept as it is.
std::wstring LongWidePath(std::string_view path);

// The errno value that best describes a Win32 error code (EIO when none does).
int ErrnoOfWinError(unsigned long code);
