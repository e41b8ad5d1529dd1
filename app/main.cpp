#include "Application.h"
#include "DesktopSignals.h"
#include "MainWindow.h"
#include "TelegramAlerter.h"

int main(int argc, char** argv)
{
    int rc;
    {
        TApplication app(argc, argv);
        TForm1 form;
        app.SetErrorSink([&form](const std::string& message) { form.ShowException(message); });
        TCloseOnSignals closer(&form);
        form.show();
        rc = app.exec();
        app.SetErrorSink(nullptr);
    }
    // A Telegram notice may still be on its way: give it a moment, never crash under it.
    ExitAfterTelegramSends(rc);
}
