#include "SystemNotificationClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace qv {

SystemNotificationClient::SystemNotificationClient(QObject* parent) : QObject(parent) {}

void SystemNotificationClient::setStatus(SystemNotificationAuthorization status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit authorizationStatusChanged();
}

void SystemNotificationClient::refreshAuthorization()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        setStatus(SystemNotificationAuthorization::denied);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface),
                                                       QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        setStatus(w->isError() ? SystemNotificationAuthorization::denied : SystemNotificationAuthorization::authorized);
    });
}

void SystemNotificationClient::rememberDelivered(uint notificationID, const QVariantMap& userInfo)
{
    m_delivered.insert(notificationID, userInfo);
}

void SystemNotificationClient::listenForResponses()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

void SystemNotificationClient::handleAction(uint notificationID, const QString& actionIdentifier)
{
    // Taken, not read: the service closes the banner after the click, and that close must not
    // read as a dismissal too.
    const QVariantMap userInfo = m_delivered.take(notificationID);
    if (userInfo.isEmpty())
        return; // another application's banner
    emit responseReceived(userInfo, actionIdentifier);
}

void SystemNotificationClient::handleClosed(uint notificationID, uint reason)
{
    // Reason 2 is the user's dismissal; expiry (1) and closing by call (3) are no response.
    const QVariantMap userInfo = m_delivered.take(notificationID);
    if (reason == 2 && !userInfo.isEmpty())
        emit responseReceived(userInfo, QString::fromLatin1(kDismissActionIdentifier));
}

} // namespace qv
