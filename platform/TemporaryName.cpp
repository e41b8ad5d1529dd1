/*
 * A temporary of the target is exactly the target name, then kTemporaryMark, then
 * kTemporaryRandomLength ASCII letters or digits; an empty target matches nothing.
 */
#include "FileWrite.h"

bool IsTemporaryNameOf(std::string_view name, std::string_view targetName)
{
    if (targetName.empty() || name.size() != targetName.size() + kTemporaryMark.size() + kTemporaryRandomLength ||
        name.substr(0, targetName.size()) != targetName ||
        name.substr(targetName.size(), kTemporaryMark.size()) != kTemporaryMark)
        return false;
    for (const char c : name.substr(targetName.size() + kTemporaryMark.size()))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}
