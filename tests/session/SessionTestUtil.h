#pragma once
#include "SessionFile.h"
#include "TestUtil.h"

#include <string>

// One line per group, files as "path size quick full volume high low mark(M/-)", so that a
// whole result compares as one text.
inline std::string Describe(const TDupFinder* finder)
{
    if (!finder)
        return "none";
    std::string s;
    for (const auto& g : finder->Groups()) {
        s += "[";
        for (size_t i = 0; i < g->Files.size(); ++i) {
            const TFileRecord& r = *g->Files[i];
            s += (i ? ", " : "") + r.Path() + " " + std::to_string(r.Size) + " " + std::to_string(r.QuickHash) + " " +
                std::to_string(r.FullHash) + " " + std::to_string(r.VolumeSerial) + " " +
                std::to_string(r.FileIndexHigh) + " " + std::to_string(r.FileIndexLow) + " " + (r.Marked ? "M" : "-");
        }
        s += "]";
    }
    return s;
}

// Every grouped record is owned by the finder, and no group is below two files.
inline bool Consistent(const TDupFinder& finder)
{
    size_t grouped = 0;
    for (const auto& g : finder.Groups()) {
        if (g->Files.size() < 2)
            return false;
        for (const TFileRecord* r : g->Files) {
            bool owned = false;
            for (const auto& f : finder.Files())
                owned = owned || f.get() == r;
            if (!owned)
                return false;
        }
        grouped += g->Files.size();
    }
    return grouped == finder.Files().size();
}
