#include "DirList.h"

#include <cstring>

void DirListing::Clear()
{
    FData.clear();
    FCount = 0;
}

void DirListing::Add(EntryKind type, std::string_view name)
{
    FData += static_cast<char>(type);
    FData += name;
    FData += '\0';
    ++FCount;
}

void DirListing::Trim()
{
    // A copy costs little next to the listing itself; small slack is not worth one.
    if (FData.capacity() - FData.size() > 65536)
        FData.shrink_to_fit();
}

bool DirListing::Next(size_t& pos, Entry& out) const
{
    if (pos >= FData.size())
        return false;
    out.Type = static_cast<EntryKind>(FData[pos]);
    const char* name = FData.data() + pos + 1;
    out.Name = std::string_view(name, std::strlen(name));
    pos += out.Name.size() + 2;
    return true;
}
