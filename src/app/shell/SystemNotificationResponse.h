#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

namespace qv {

enum class SystemNotificationResponseAction { open, dismiss };

// One response of the user to a system notification: a fresh id per response, the UUID of
// the notification record the banner was posted for, and what the user did.
struct SystemNotificationResponse {
    QUuid id;
    QUuid recordID;
    SystemNotificationResponseAction action = SystemNotificationResponseAction::open;
};

// Hands notification clicks to the window, which observes `pending` and opens the record.
// It holds one response: a newer one replaces one not yet handled.
class NotificationResponseBroker : public QObject {
    Q_OBJECT
public:
    explicit NotificationResponseBroker(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<SystemNotificationResponse>& pending() const { return m_pending; }
    void setPending(std::optional<SystemNotificationResponse> response)
    {
        m_pending = std::move(response);
        emit pendingChanged();
    }
    // The window has handled the response `responseID`. A response that came in while it was
    // busy is newer and stays pending.
    void acknowledge(const QUuid& responseID)
    {
        if (m_pending && m_pending->id == responseID)
            setPending(std::nullopt);
    }

signals:
    void pendingChanged();

private:
    std::optional<SystemNotificationResponse> m_pending;
};

} // namespace qv
