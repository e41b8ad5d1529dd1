#pragma once
#include <QUrl>

#include <string>

// Opens folders in the desktop's file manager. The window goes through this so that tests can
// record the requests instead of starting a file manager. Main thread; nothing is reported back.
class TDesktopOpener {
public:
    virtual ~TDesktopOpener() = default;
    // Shows the folder (path bytes, trailing '/' or not).
    virtual void OpenFolder(const std::string& folder) = 0;
    // Shows the file's folder with the file selected.
    virtual void ShowItem(const std::string& path) = 0;
};

// The file:// address of a path, its bytes percent-encoded as they are, so that a name that is
// not UTF-8 still names the same file.
QUrl LocalFileUrl(const std::string& path);

// The real desktop: the default handler of the folder's address, and the file manager's
// ShowItems call on the session bus, which falls back to opening the folder when no file
// manager answers it.
class TFreedesktopOpener final : public TDesktopOpener {
public:
    void OpenFolder(const std::string& folder) override;
    void ShowItem(const std::string& path) override;
};
