#include "DupFinder.h"

#include "PathText.h"
#include "DirList.h"

#include <cerrno>
#include <cstdio>

namespace {
// Folders still being listed above the current one keep their descriptor only this far up;
// the rest are opened again (by name, from the nearest open one) when their next subfolder is
// due. A desktop's usual limit is 1,024 descriptors, and a tree may be 10,000 folders deep.
constexpr size_t kOpenFolderBudget = 24;

// One folder of the walk: its listing, where we are in it, and where its path ends in the
// shared path buffer (the buffer holds "<folder>/" up to End).
struct Frame {
    DirHandle Dir;
    DirListing Entries;
    size_t Next = 0; // position in Entries
    size_t End = 0;
    // The folder that its files' records share.
    TFolderRef Folder;
};

// A vanished folder, or one replaced by a link or a file since it was listed, is not a read
// failure: there is simply nothing there to scan any more.
bool IsGoneError(int err) { return err == ENOENT || err == ENOTDIR || err == ELOOP; }
} // namespace

void TDupFinder::MapFiles(const std::vector<std::string>& roots)
{
    FOptions.Roots = roots;
    SetRootKeys();
    MapFiles();
}

void TDupFinder::MapFiles()
{
    const std::vector<std::string>& roots = FOptions.Roots;
    if (FEvents.OnStatus)
        FEvents.OnStatus("Scanning directories to map files...");
    for (const std::string& root : roots) {
        if (Cancelled())
            break;
        WalkRoot(root);
    }
    if (FEvents.OnStatus) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "Mapped %d files. Filtering by exact sizes...", static_cast<int>(FFiles.size()));
        FEvents.OnStatus(buf);
    }
}

void TDupFinder::AddRecord(const TFolderRef& folder, std::string_view name, const std::string& path, const EntryStat& e)
{
    auto rec = TFileRecord::Make(folder, name);
    rec->Size = e.Size;
    rec->VolumeSerial = e.VolumeSerial;
    rec->FileIndexHigh = e.FileIndexHigh;
    rec->FileIndexLow = e.FileIndexLow;
    rec->ModTimeNs = e.ModTimeNs;
    rec->ChangeTimeNs = e.ChangeTimeNs;
    std::string reason;
    if (DescribePathProblems(path, reason))
        FDiagnostics.push_back(path + "\t" + reason);
    FFiles.push_back(std::move(rec));
}

// Depth first without recursion: the stack lives on the heap, so depth costs no thread stack.
void TDupFinder::WalkRoot(const std::string& rootIn)
{
    std::string path = rootIn;
    // One trailing separator goes, so "/data/" and "/data" give the same paths; "/" stays.
    if (path.size() > 1 && IsPathSeparator(path.back()) && !IsRootFolder(path))
        path.pop_back();
    auto folderError = [this](const std::string& folder, int err) {
        if (FEvents.OnFolderError)
            FEvents.OnFolderError(folder, err);
    };

    std::vector<Frame> stack;
    stack.emplace_back();
    if (const int err = stack.back().Dir.OpenRoot(path)) {
        folderError(rootIn, err);
        return;
    }
    if (!IsRootFolder(path))
        path += kPathSeparator;
    if (const int err = stack.back().Dir.List(stack.back().Entries))
        folderError(rootIn, err);
    stack.back().End = path.size();
    stack.back().Folder = TFolderRef(path);
    size_t openFolders = 1;

    // Over budget, the highest open folder below the root lets go of its descriptor.
    auto keepWithinBudget = [&] {
        for (size_t j = 1; openFolders > kOpenFolderBudget && j < stack.size(); ++j)
            if (stack[j].Dir.IsOpen()) {
                stack[j].Dir.Close();
                --openFolders;
            }
    };

    // Opens the folder of frame k again by walking down from the nearest open one.
    auto reopen = [&](size_t k) -> int {
        size_t from = k;
        while (!stack[from].Dir.IsOpen())
            --from; // the root frame stays open
        for (size_t j = from + 1; j <= k; ++j) {
            const size_t start = stack[j - 1].End;
            const std::string name = path.substr(start, stack[j].End - 1 - start);
            if (const int err = stack[j].Dir.OpenChild(stack[j - 1].Dir, name))
                return err;
            ++openFolders;
            keepWithinBudget();
        }
        return 0;
    };

    // A folder closed to stay within the budget is opened again before it is used; if that
    // fails, the folder above went away meanwhile and the rest of its listing is gone too.
    auto ensureOpen = [&]() -> bool {
        Frame& top = stack.back();
        if (top.Dir.IsOpen())
            return true;
        if (const int err = reopen(stack.size() - 1)) {
            if (!IsGoneError(err))
                folderError(path.substr(0, top.End - 1), err);
            path.resize(top.End);
            top.Next = SIZE_MAX;
            return false;
        }
        return true;
    };

    DirListing::Entry e;
    while (!stack.empty() && !Cancelled()) {
        Frame& top = stack.back();
        if (!top.Entries.Next(top.Next, e)) {
            if (top.Dir.IsOpen())
                --openFolders;
            stack.pop_back();
            if (!stack.empty())
                path.resize(stack.back().End);
            continue;
        }
        EntryKind type = e.Type;
        if (type == EntryKind::Regular) {
            // Examined now rather than when listed, so the listing holds names only. What is
            // no longer a regular file is taken for what it has become; what vanished, for
            // nothing.
            if (!ensureOpen())
                continue;
            EntryStat st;
            if (stack.back().Dir.Examine(e.Name.data(), st) != 0)
                continue;
            type = st.Type;
            if (type == EntryKind::Regular) {
                path.resize(top.End);
                path += e.Name;
                AddRecord(top.Folder, e.Name, path, st);
                path.resize(top.End);
                continue;
            }
        }
        if (type != EntryKind::Directory)
            continue;

        path.resize(top.End);
        if (!ensureOpen())
            continue;
        path += e.Name;
        Frame child;
        const int openErr = child.Dir.OpenChild(stack.back().Dir, std::string(e.Name));
        int listErr = 0;
        if (!openErr)
            listErr = child.Dir.List(child.Entries);
        if (openErr || listErr) {
            if (listErr || !IsGoneError(openErr))
                folderError(path, openErr ? openErr : listErr);
            if (openErr) {
                path.resize(stack.back().End);
                continue;
            }
        }
        path += kPathSeparator;
        child.End = path.size();
        child.Folder = TFolderRef(path);
        stack.push_back(std::move(child));
        ++openFolders;
        keepWithinBudget();
    }
}
