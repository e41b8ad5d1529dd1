#pragma once
#include <QApplication>

#include <functional>
#include <string>

// The application object. An error that escapes an event handler ends up here rather than
// tearing down the process: it is shown and only that event is lost.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Where escaped errors are shown; the window installs its own.
    void SetErrorSink(std::function<void(const std::string&)> sink) { FErrorSink = std::move(sink); }

private:
    std::function<void(const std::string&)> FErrorSink;
};
