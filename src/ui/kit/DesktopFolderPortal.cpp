#include "ui/kit/DesktopFolderPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

namespace qv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

QStringList urisIn(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    return value.toStringList();
}

} // namespace

DesktopFolderPortal::DesktopFolderPortal(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

DesktopFolderPortal::~DesktopFolderPortal()
{
    stopListening();
    // Whoever waits learns that nothing was chosen.
    if (m_pending)
        std::exchange(m_pending, nullptr)({Outcome::Kind::cancelled, {}});
}

QString DesktopFolderPortal::requestPath(const QString& uniqueName, const QString& token)
{
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void DesktopFolderPortal::chooseFolder(const QString& title, const QString& acceptLabel, const QString& startFolder,
                                       Completion done)
{
    if (m_pending) {
        done({Outcome::Kind::cancelled, {}});
        return;
    }
    if (!m_bus.isConnected()) {
        done({Outcome::Kind::unavailable, {}});
        return;
    }
    m_pending = std::move(done);
    const QString token = QStringLiteral("qvone_folder_%1").arg(++m_requests);
    // Listening before asking: the answer may come before the call's own reply.
    listen(requestPath(m_bus.baseService(), token));

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("accept_label"), acceptLabel);
    options.insert(QStringLiteral("directory"), true);
    options.insert(QStringLiteral("multiple"), false);
    options.insert(QStringLiteral("modal"), true);
    if (!startFolder.isEmpty())
        options.insert(QStringLiteral("current_folder"), QByteArray(startFolder.toUtf8()).append('\0'));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kChooser, QStringLiteral("OpenFile"));
    call << QString() << title << options;

    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const int request = m_requests;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* reply) {
        reply->deleteLater();
        if (request != m_requests || !m_pending)
            return;
        const QDBusPendingReply<QDBusObjectPath> handle = *reply;
        if (handle.isError()) {
            finish({Outcome::Kind::unavailable, {}});
            return;
        }
        // An older portal answers on a path of its own choosing.
        if (handle.value().path() != m_listening)
            listen(handle.value().path());
    });
}

void DesktopFolderPortal::listen(const QString& path)
{
    stopListening();
    m_listening = path;
    m_bus.connect(kService, path, kRequest, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
}

void DesktopFolderPortal::stopListening()
{
    if (m_listening.isEmpty())
        return;
    m_bus.disconnect(kService, m_listening, kRequest, QStringLiteral("Response"), this,
                     SLOT(response(uint, QVariantMap)));
    m_listening.clear();
}

void DesktopFolderPortal::response(uint code, const QVariantMap& results)
{
    if (!m_pending)
        return;
    switch (code) {
    case 0: {
        QStringList folders;
        for (const QString& uri : urisIn(results.value(QStringLiteral("uris")))) {
            const QUrl url(uri);
            if (url.isLocalFile())
                folders.append(url.toLocalFile());
        }
        finish({folders.isEmpty() ? Outcome::Kind::cancelled : Outcome::Kind::chosen, folders});
        return;
    }
    case 1:
        finish({Outcome::Kind::cancelled, {}});
        return;
    default:
        // The portal ended the request some other way: the app's own chooser takes over.
        finish({Outcome::Kind::unavailable, {}});
        return;
    }
}

void DesktopFolderPortal::finish(Outcome outcome)
{
    stopListening();
    if (Completion done = std::exchange(m_pending, nullptr))
        done(std::move(outcome));
}

} // namespace qv
