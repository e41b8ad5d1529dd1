#pragma once
#include "DesktopOpener.h"

#include <string>
#include <vector>

// Records what the window asks of the desktop instead of starting a file manager or an
// application; each kind of request is taken, or refused as when nothing handles it.
class TRecordingDesktop : public TDesktopOpener {
public:
    std::vector<std::string> Folders;
    std::vector<std::string> Items;
    std::vector<std::string> Files;
    bool TakesFolders = true;
    bool TakesItems = true;
    bool TakesFiles = true;
    bool OpenFolder(const std::string& folder) override
    {
        Folders.push_back(folder);
        return TakesFolders;
    }
    bool ShowItem(const std::string& path) override
    {
        Items.push_back(path);
        return TakesItems;
    }
    bool OpenFile(const std::string& path) override
    {
        Files.push_back(path);
        return TakesFiles;
    }
};
