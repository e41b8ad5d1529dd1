#pragma once
#include <string>
#include <string_view>

// Letter case is folded for ASCII letters only; every other byte stays as it is, so paths that
// are not valid UTF-8 compare and upper-case without surprises.
inline char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string AsciiUpper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = AsciiUpperChar(c);
    return r;
}

inline bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpperChar(a[i]) != AsciiUpperChar(b[i]))
            return false;
    return true;
}
