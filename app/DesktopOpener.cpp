#include "DesktopOpener.h"

#include "ResultRows.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>

QUrl LocalFileUrl(const std::string& path)
{
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

namespace {
const char* const kFileManager = "org.freedesktop.FileManager1";

// A file manager runs, or the bus would start one.
bool FileManagerAvailable(const QDBusConnection& bus)
{
    const QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon)
        return false;
    const QString name = QString::fromLatin1(kFileManager);
    // Both queries wait for the bus daemon's reply. A service that is already running is accepted
    // before asking which services the bus can start.
    if (daemon->isServiceRegistered(name).value())
        return true;
    return daemon->activatableServiceNames().value().contains(name);
}
} // namespace

bool TFreedesktopOpener::OpenFolder(const std::string& folder)
{
    return QDesktopServices::openUrl(LocalFileUrl(folder));
}

bool TFreedesktopOpener::OpenFile(const std::string& path) { return QDesktopServices::openUrl(LocalFileUrl(path)); }

bool TFreedesktopOpener::ShowItem(const std::string& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !FileManagerAvailable(bus))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kFileManager, "/org/freedesktop/FileManager1", kFileManager, "ShowItems");
    // ShowItems takes a list of URIs and a startup id, sent here as an empty string.
    call << QStringList {QString::fromLatin1(LocalFileUrl(path).toEncoded())} << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    const std::string folder = FolderOf(path);
    // folder is copied into the lambda. The watcher deletes itself later whether the call
    // succeeded or failed.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder] {
        if (watcher->isError())
            QDesktopServices::openUrl(LocalFileUrl(folder));
        watcher->deleteLater();
    });
    return true;
}
