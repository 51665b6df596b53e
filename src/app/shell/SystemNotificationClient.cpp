#include "SystemNotificationClient.h"

#include "app/store/JSONCodec.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>

namespace qv {

namespace {

const QString kRecordIDKey = QStringLiteral("recordID");

QDBusMessage serviceCall(const char* method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(SystemNotificationClient::kService),
                                          QString::fromLatin1(SystemNotificationClient::kPath),
                                          QString::fromLatin1(SystemNotificationClient::kInterface),
                                          QString::fromLatin1(method));
}

std::optional<QUuid> recordOf(const QVariantMap& userInfo)
{
    return parseUUID(userInfo.value(kRecordIDKey).toString());
}

} // namespace

SystemNotificationClient::SystemNotificationClient(QObject* parent, AppFlavor flavor) : QObject(parent), m_flavor(flavor) {}

void SystemNotificationClient::setStatus(SystemNotificationAuthorization status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit authorizationStatusChanged();
}

void SystemNotificationClient::refresh(std::function<void()> then)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(this, [this, then] {
            m_refreshed = true;
            setStatus(SystemNotificationAuthorization::denied);
            if (then)
                then();
        }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(serviceCall("GetServerInformation"), kNotifyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, then](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_refreshed = true;
        // A method reply comes from whoever owned the name when it was asked.
        if (!w->isError() && !m_ownerChangeSeen && m_owner.isEmpty())
            m_owner = w->reply().service();
        setStatus(w->isError() ? SystemNotificationAuthorization::denied : SystemNotificationAuthorization::authorized);
        if (then)
            then();
    });
}

void SystemNotificationClient::requestAuthorization(std::function<void(bool granted)> done)
{
    refresh([this, done] {
        if (done)
            done(m_status == SystemNotificationAuthorization::authorized);
    });
}

void SystemNotificationClient::deliver(const SystemNotificationRequest& request,
                                       std::function<void(std::optional<QString> error)> done)
{
    const auto finish = [done](std::optional<QString> error) {
        if (done)
            done(std::move(error));
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if ((m_status != SystemNotificationAuthorization::authorized && m_status != SystemNotificationAuthorization::provisional)
        || !bus.isConnected()) {
        QMetaObject::invokeMethod(this, [finish] { finish(std::nullopt); }, Qt::QueuedConnection);
        return;
    }

    QDBusMessage call = serviceCall("Notify");
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), m_flavor.desktopEntryName()},
        // The app plays its own bell, under its own setting and rate limit.
        {QStringLiteral("suppress-sound"), true},
    };
    call << QString::fromLatin1(kAppName) << uint(0) << QString::fromLatin1(kAppIcon) << request.title << request.body
         << QStringList{QString::fromLatin1(kDefaultActionIdentifier), QStringLiteral("Open")} << hints << int(-1);

    const QUuid record = request.recordID;
    m_inFlight.insert(record);
    const quint64 generation = m_ownerGeneration;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kNotifyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, record, generation, finish](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        m_inFlight.remove(record);
        const bool withdrawn = m_withdrawnInFlight.remove(record);
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            finish(QStringLiteral("The notification service did not show the banner: %1").arg(reply.error().message()));
            return;
        }
        // Shown by a server that has gone since: its banner went with it.
        if (generation != m_ownerGeneration) {
            finish(std::nullopt);
            return;
        }
        const uint id = reply.value();
        if (withdrawn) {
            close(id);
        } else {
            if (const auto old = m_idByRecord.take(record))
                m_delivered.remove(old);
            rememberDelivered(id, {{kRecordIDKey, record.toString(QUuid::WithoutBraces)}});
        }
        finish(std::nullopt);
    });
}

void SystemNotificationClient::withdraw(const QList<QUuid>& recordIDs)
{
    for (const QUuid& record : recordIDs) {
        if (m_inFlight.contains(record))
            m_withdrawnInFlight.insert(record);
        if (const auto it = m_idByRecord.constFind(record); it != m_idByRecord.cend()) {
            const uint id = *it;
            forget(id);
            close(id);
        }
    }
}

void SystemNotificationClient::close(uint notificationID)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = serviceCall("CloseNotification");
    call << notificationID;
    bus.asyncCall(call, kNotifyTimeoutMs);
}

void SystemNotificationClient::rememberDelivered(uint notificationID, const QVariantMap& userInfo)
{
    m_delivered.insert(notificationID, userInfo);
    if (const auto record = recordOf(userInfo))
        m_idByRecord.insert(*record, notificationID);
}

void SystemNotificationClient::forget(uint notificationID)
{
    const QVariantMap userInfo = m_delivered.take(notificationID);
    if (const auto record = recordOf(userInfo); record && m_idByRecord.value(*record) == notificationID)
        m_idByRecord.remove(*record);
}

void SystemNotificationClient::listenForResponses()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_watcher || !bus.isConnected())
        return;
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    const QString interface = QString::fromLatin1(kInterface);
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    bus.connect(service, path, interface, QStringLiteral("ActivationToken"), this,
                SLOT(onActivationToken(uint, QString, QDBusMessage)));

    m_watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); });

    auto* lookup = new QDBusPendingCallWatcher(bus.interface()->asyncCall(QStringLiteral("GetNameOwner"), service), this);
    connect(lookup, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QString> reply = *w;
        // A change seen meanwhile is newer than this answer.
        if (!m_ownerChangeSeen && !reply.isError())
            m_owner = reply.value();
    });
}

void SystemNotificationClient::ownerChanged(const QString& owner)
{
    m_ownerChangeSeen = true;
    if (owner == m_owner)
        return;
    m_owner = owner;
    ++m_ownerGeneration;
    m_delivered.clear();
    m_idByRecord.clear();
    m_withdrawnInFlight.clear();
    // Status otherwise follows refreshes only; before the first one it stays undetermined.
    if (!m_refreshed)
        return;
    if (owner.isEmpty())
        setStatus(SystemNotificationAuthorization::denied);
    else
        refreshAuthorization();
}

bool SystemNotificationClient::fromOwner(const QDBusMessage& message) const
{
    return !m_owner.isEmpty() && message.service() == m_owner;
}

void SystemNotificationClient::onActionInvoked(uint notificationID, const QString& actionKey, const QDBusMessage& message)
{
    if (fromOwner(message))
        handleAction(notificationID, actionKey);
}

void SystemNotificationClient::onNotificationClosed(uint notificationID, uint reason, const QDBusMessage& message)
{
    if (fromOwner(message))
        handleClosed(notificationID, reason);
}

void SystemNotificationClient::onActivationToken(uint notificationID, const QString& token, const QDBusMessage& message)
{
    if (fromOwner(message))
        handleActivationToken(notificationID, token);
}

void SystemNotificationClient::handleActivationToken(uint notificationID, const QString& token)
{
    // The service sends it just before the click it belongs to.
    if (m_delivered.contains(notificationID) && !token.isEmpty())
        m_activationToken = token;
}

void SystemNotificationClient::handleAction(uint notificationID, const QString& actionIdentifier)
{
    if (actionIdentifier != QLatin1StringView(kDefaultActionIdentifier))
        return;
    // Forgotten, not read: the service closes the banner after the click, and that close must
    // not read as a dismissal too.
    const QVariantMap userInfo = m_delivered.value(notificationID);
    if (userInfo.isEmpty())
        return; // another application's banner
    forget(notificationID);
    emit responseReceived(userInfo, actionIdentifier);
}

void SystemNotificationClient::handleClosed(uint notificationID, uint reason)
{
    // Reason 2 is the user's dismissal; expiry (1) and closing by call (3) are no response.
    const QVariantMap userInfo = m_delivered.value(notificationID);
    forget(notificationID);
    if (reason == 2 && !userInfo.isEmpty())
        emit responseReceived(userInfo, QString::fromLatin1(kDismissActionIdentifier));
}

} // namespace qv
