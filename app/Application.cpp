#include "Application.h"

#include <cstdio>
#include <exception>
#include <new>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName("twinsift");
    setApplicationDisplayName("Twinsift");
    // The installed desktop entry's id: the desktop matches the window, its taskbar progress
    // and attention requests to the entry (and so to its icon) through this name.
    setDesktopFileName("twinsift");
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    std::string message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        message = "Out of memory.";
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error.";
    }
    if (FErrorSink)
        FErrorSink(message);
    else
        std::fprintf(stderr, "twinsift: %s\n", message.c_str());
    return false;
}
