/*
 * Glue for engine tests: SetUp runs the CRC-32 self-check, and Scan replaces Finder with a fresh
 * one. Scan routes its status, read-error and folder-error events into Status and FolderErrors,
 * then maps and groups the roots. Groups and ErrorLines read the outcome back. Groups dereferences
 * Finder, so a Scan or a test-built Finder must come first, and each Scan clears the lines
 * collected by the previous run.
 */
#include "EngineFixture.h"

#include "Hash.h"

void EngineTest::SetUp() { Crc32SelfCheck(); }

void RecordEvents(TDupFinder& f, std::vector<std::string>& into)
{
    TFinderEvents& events = f.Events();
    events.OnStatus = [&into](const std::string& s) { into.push_back(s); };
    // Read errors go into the same vector as status lines, so tests can check their order against
    // each other. The vector is captured by reference and must outlive the finder's use of these
    // events.
    events.OnIoError = [&into](
                           const TIoError& e) { into.push_back("ERROR_IO:" + std::to_string(e.Code) + "|" + e.Path); };
}

TDupFinder& EngineTest::Scan(const std::vector<std::string>& roots, bool trustHash, int algorithm)
{
    Finder = std::make_unique<TDupFinder>(TScanOptions {{}, algorithm, trustHash});
    Status.clear();
    RecordEvents(*Finder, Status);
    FolderErrors.clear();
    Finder->Events().OnFolderError = [this](const std::string& path, int err) { FolderErrors.emplace_back(path, err); };
    std::vector<std::string> abs;
    for (const auto& r : roots)
        abs.push_back(r.empty() || r[0] == '/' || r.rfind(Tmp.Path(), 0) == 0 ? r : P(r));
    Finder->MapFiles(abs);
    Finder->FindDuplicates();
    return *Finder;
}

std::vector<std::vector<std::string>> EngineTest::Groups() const
{
    std::vector<std::vector<std::string>> out;
    const std::string prefix = Tmp / "";
    for (const auto& g : Finder->Groups()) {
        std::vector<std::string> paths;
        for (const TFileRecord* f : g->Files) {
            if (f->Path().rfind(prefix, 0) != 0) {
                paths.push_back(f->Path());
                continue;
            }
            // Relative paths are compared in '/' form on every system.
            std::string rel = f->Path().substr(prefix.size());
            for (char& c : rel)
                if (IsPathSeparator(c))
                    c = '/';
            paths.push_back(rel);
        }
        out.push_back(paths);
    }
    return out;
}

std::vector<std::string> EngineTest::ErrorLines() const
{
    std::vector<std::string> out;
    for (const auto& s : Status)
        if (s.rfind("ERROR_IO:", 0) == 0)
            out.push_back(s);
    return out;
}
