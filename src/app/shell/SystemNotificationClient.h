#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace qv {

enum class SystemNotificationAuthorization { notDetermined, denied, authorized, provisional };

// The desktop's notification service (org.freedesktop.Notifications on the session bus),
// as the delegate and the notification store see it.
//
// Banners it delivers carry the category "ai.quorvantel.one.agent-run" and remember their
// user information (the record's UUID under "recordID") by the id the service gave them, so
// that a click or a dismissal can be traced back to its record.
class SystemNotificationClient : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    // The action key of clicking a banner's body.
    static constexpr const char* kDefaultActionIdentifier = "default";
    // What a user's dismissal is reported as (the service's close reason 2).
    static constexpr const char* kDismissActionIdentifier = "dismiss";

    explicit SystemNotificationClient(QObject* parent = nullptr);

    SystemNotificationAuthorization authorizationStatus() const { return m_status; }

    // Asks the service whether it is there: a service that answers means banners can be
    // shown; none means they cannot. Asynchronous; `authorizationStatus` changes later.
    void refreshAuthorization();

    QSet<QString> categories() const { return m_categories; }
    void setCategories(const QSet<QString>& categories) { m_categories = categories; }

    // Remembers what a delivered banner carries, by the service's id for it.
    void rememberDelivered(uint notificationID, const QVariantMap& userInfo);

    // Starts listening for the service's ActionInvoked and NotificationClosed signals.
    void listenForResponses();

    // For a service signal (or a test): the banner `notificationID` was answered with
    // `actionIdentifier`. Emits responseReceived when the banner is one of ours.
    void handleAction(uint notificationID, const QString& actionIdentifier);
    void handleClosed(uint notificationID, uint reason);

signals:
    void authorizationStatusChanged();
    // A response to one of our banners, with the user information it was delivered with.
    void responseReceived(const QVariantMap& userInfo, const QString& actionIdentifier);

private slots:
    void onActionInvoked(uint notificationID, const QString& actionKey) { handleAction(notificationID, actionKey); }
    void onNotificationClosed(uint notificationID, uint reason) { handleClosed(notificationID, reason); }

private:
    void setStatus(SystemNotificationAuthorization status);

    SystemNotificationAuthorization m_status = SystemNotificationAuthorization::notDetermined;
    QSet<QString> m_categories;
    QHash<uint, QVariantMap> m_delivered;
};

} // namespace qv
