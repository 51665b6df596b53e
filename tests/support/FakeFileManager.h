#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace qv::test {

// The desktop's file manager on a private session bus: records every ShowItems call.
// Register it at /org/freedesktop/FileManager1 with ExportScriptableSlots and take the
// name org.freedesktop.FileManager1.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> calls;
public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        calls.append(uris);
    }
};

// Stands in for the desktop's URL opener (QDesktopServices::setUrlHandler with "open").
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace qv::test
