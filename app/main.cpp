#include "Application.h"
#include "DesktopSignals.h"
#include "LogPanel.h"
#include "MainWindow.h"
#include "TelegramAlerter.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kUsage = "Usage: twinsift [--help | --version]\n"
                               "Opens the window that finds files with identical content and removes the\n"
                               "surplus copies safely. For scans from a terminal, see twinsift-cli.\n"
                               "\n"
                               "  --help     show this text\n"
                               "  --version  show the version\n";
} // namespace

int main(int argc, char** argv)
{
    // Answered before the application object exists: no display is needed and no data folder
    // is chosen, so packaging scripts and a shell without a desktop can ask.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("twinsift %s\n", TWINSIFT_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }

    int rc;
    {
        TApplication app(argc, argv);
        TForm1 form;
        app.SetErrorSink([&form](const std::string& message) { form.Log().ShowException(message); });
        TCloseOnSignals closer(&form);
        form.show();
        rc = app.exec();
        app.SetErrorSink(nullptr);
    }
    // A Telegram notice may still be on its way: give it a moment, never crash under it.
    ExitAfterTelegramSends(rc);
}
