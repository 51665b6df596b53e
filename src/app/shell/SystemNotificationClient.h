#pragma once

#include "base/AppFlavor.h"
#include "notifications/SystemNotificationDelivering.h"

#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

class QDBusServiceWatcher;

namespace qv {

// The desktop's notification service (org.freedesktop.Notifications on the session bus),
// as the delegate and the notification store see it.
//
// Banner ids belong to the server that handed them out, and on a shared bus anyone can emit
// the service's signals. So a signal counts only when it comes from the current owner of
// the service's name, and every id is forgotten when that owner changes: a restarted server
// numbers its banners afresh, and its id 1 is not our old banner.
class SystemNotificationClient : public QObject, public SystemNotificationDelivering {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    // The action key of clicking a banner's body.
    static constexpr const char* kDefaultActionIdentifier = "default";
    // What a user's dismissal is reported as (the service's close reason 2).
    static constexpr const char* kDismissActionIdentifier = "dismiss";
    static constexpr const char* kAppName = "Quorvantel One";
    static constexpr const char* kAppIcon = "quorvantel-one";
    // A Notify that has not come back by then has failed.
    static constexpr int kNotifyTimeoutMs = 5000;

    // Banners name the desktop entry of `flavor`.
    explicit SystemNotificationClient(QObject* parent = nullptr, AppFlavor flavor = AppFlavor::current());

    SystemNotificationAuthorization authorizationStatus() const override { return m_status; }
    // Asks the service whether it is there: a service that answers means banners can be
    // shown; none means they cannot. Asynchronous; `authorizationStatus` changes later.
    void refreshAuthorization() override { refresh({}); }
    // The service asks nobody: permission is whether it answers.
    void requestAuthorization(std::function<void(bool granted)> done) override;
    void deliver(const SystemNotificationRequest& request, std::function<void(std::optional<QString> error)> done) override;
    void withdraw(const QList<QUuid>& recordIDs) override;

    QSet<QString> categories() const { return m_categories; }
    void setCategories(const QSet<QString>& categories) { m_categories = categories; }

    // Remembers what a delivered banner carries, by the service's id for it.
    void rememberDelivered(uint notificationID, const QVariantMap& userInfo);

    // Starts listening for the service's signals and for changes of its owner. Once is enough.
    void listenForResponses();

    // For a signal of the current owner (or a test): the banner `notificationID` was answered.
    // Emits responseReceived when the banner is one of ours.
    void handleAction(uint notificationID, const QString& actionIdentifier);
    void handleClosed(uint notificationID, uint reason);
    // For a signal of the current owner (or a test): the token that lets the window that a
    // click on banner `notificationID` brings forward take the focus.
    void handleActivationToken(uint notificationID, const QString& token);
    // The token of the last click on one of our banners, once: the window activation it was
    // given for takes it. It never enters the process environment, where every pane started
    // later would inherit it and worker threads would race the write.
    std::optional<QString> takeActivationToken() { return std::exchange(m_activationToken, std::nullopt); }

signals:
    void authorizationStatusChanged();
    // A response to one of our banners, with the user information it was delivered with.
    void responseReceived(const QVariantMap& userInfo, const QString& actionIdentifier);

private slots:
    void onActionInvoked(uint notificationID, const QString& actionKey, const QDBusMessage& message);
    void onNotificationClosed(uint notificationID, uint reason, const QDBusMessage& message);
    void onActivationToken(uint notificationID, const QString& token, const QDBusMessage& message);

private:
    void setStatus(SystemNotificationAuthorization status);
    void refresh(std::function<void()> then);
    bool fromOwner(const QDBusMessage& message) const;
    void ownerChanged(const QString& owner);
    void forget(uint notificationID);
    void close(uint notificationID);

    SystemNotificationAuthorization m_status = SystemNotificationAuthorization::notDetermined;
    bool m_refreshed = false;
    QSet<QString> m_categories;
    QHash<uint, QVariantMap> m_delivered;
    AppFlavor m_flavor;
    std::optional<QString> m_activationToken;
    QHash<QUuid, uint> m_idByRecord;
    QSet<QUuid> m_inFlight;
    QSet<QUuid> m_withdrawnInFlight;
    QDBusServiceWatcher* m_watcher = nullptr;
    QString m_owner;
    bool m_ownerChangeSeen = false;
    // Counts owner changes, so that an id answered by a server that has gone since is dropped.
    quint64 m_ownerGeneration = 0;
};

} // namespace qv
