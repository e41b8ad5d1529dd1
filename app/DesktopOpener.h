#pragma once
#include <QUrl>

#include <string>

// Opens files and folders through the desktop. The window goes through this so that tests can
// record the requests instead of starting a file manager. Main thread. Each request answers
// whether it was handed to something (a file manager, an application); what that does with it
// is not reported back.
class TDesktopOpener {
public:
    virtual ~TDesktopOpener() = default;
    // Shows the folder (path bytes, trailing '/' or not).
    virtual bool OpenFolder(const std::string& folder) = 0;
    // Shows the file's folder with the file selected.
    virtual bool ShowItem(const std::string& path) = 0;
    // Opens the file in the application the desktop uses for its type.
    virtual bool OpenFile(const std::string& path) = 0;
};

// The file:// address of a path, its bytes percent-encoded as they are, so that a name that is
// not UTF-8 still names the same file.
QUrl LocalFileUrl(const std::string& path);

// The real desktop: the default handler of the address, and the file manager's ShowItems call
// on the session bus. ShowItem answers false when no file manager is there to take the call;
// one that takes it and then fails falls back to opening the folder.
class TFreedesktopOpener final : public TDesktopOpener {
public:
    bool OpenFolder(const std::string& folder) override;
    bool ShowItem(const std::string& path) override;
    bool OpenFile(const std::string& path) override;
};
