#include "Application.h"
#include "DesktopSignals.h"
#include "MainWindow.h"

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    TForm1 form;
    app.SetErrorSink([&form](const std::string& message) { form.ShowException(message); });
    TCloseOnSignals closer(&form);
    form.show();
    const int rc = app.exec();
    app.SetErrorSink(nullptr);
    return rc;
}
