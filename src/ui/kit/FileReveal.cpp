#include "ui/kit/FileReveal.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

namespace qv::FileReveal {

QString fileUri(const QString& path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded));
}

QUrl parentFolder(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absolutePath());
}

void showInFiles(const std::optional<QString>& path)
{
    if (!path)
        return;
    const QString item = *path;
    const auto fallBack = [item] { QDesktopServices::openUrl(parentFolder(item)); };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallBack();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{fileUri(item)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [fallBack](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (done->isError())
            fallBack();
    });
}

void copyPath(const std::optional<QString>& path)
{
    if (!path)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*path);
}

} // namespace qv::FileReveal
