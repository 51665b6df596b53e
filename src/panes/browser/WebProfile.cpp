#include "panes/browser/WebProfile.h"

#include "panes/browser/WebEngineViewPort.h"

#include <QDir>
#include <QFile>
#include <QQuickWebEngineProfile>
#include <QWebEngineDownloadRequest>

namespace qv {

namespace {

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

WebProfile::WebProfile(const QString& dataFolder, QObject* parent) : QObject(parent)
{
    const QString folder = QDir(dataFolder).filePath(QLatin1String(kFolderName));
    const bool persistent = !dataFolder.isEmpty() && makePrivateFolder(folder);
    m_profile = new QQuickWebEngineProfile(this);
    m_profile->setOffTheRecord(!persistent);
    if (persistent) {
        m_profile->setStorageName(QString::fromLatin1(kStorageName));
        m_storagePath = folder;
        m_profile->setPersistentStoragePath(folder);
        m_profile->setCachePath(QDir(folder).filePath(QStringLiteral("Cache")));
        m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::AllowPersistentCookies);
        m_profile->setHttpCacheType(QQuickWebEngineProfile::DiskHttpCache);
    }
    // The Quick download request is declared but not defined for code outside the engine;
    // the slot takes it as the object it is.
    const int signal = m_profile->metaObject()->indexOfSignal("downloadRequested(QQuickWebEngineDownloadRequest*)");
    const int slot = metaObject()->indexOfSlot("downloadRequested(QObject*)");
    if (signal >= 0 && slot >= 0)
        QMetaObject::connect(m_profile, signal, this, slot);
    else
        qWarning("web profile: downloads cannot be watched");
}

WebProfile::~WebProfile() = default;

void WebProfile::addView(QObject* view, WebEngineViewPort* port)
{
    m_ports.insert(view, port);
}

void WebProfile::removeView(QObject* view)
{
    m_ports.remove(view);
}

void WebProfile::downloadRequested(QObject* download)
{
    auto* request = qobject_cast<QWebEngineDownloadRequest*>(download);
    if (!request)
        return;
    // Nothing is ever saved by the engine: the desktop gets the address, when the pane
    // allows it.
    const QUrl url = request->url();
    QObject* view = request->property("view").value<QObject*>();
    request->cancel();
    if (const QPointer<WebEngineViewPort> port = m_ports.value(view))
        port->unshowableReported(url);
}

} // namespace qv
