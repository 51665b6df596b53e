#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

enum class SystemNotificationAuthorization { notDetermined, denied, authorized, provisional };

// What the notification store asks the desktop to show for one record.
struct SystemNotificationRequest {
    QUuid recordID;
    QString title;
    QString body;

    bool operator==(const SystemNotificationRequest&) const = default;
};

// A desktop notification backend as the notification store holds it. Completions run later
// on the main thread; none of them runs inside the call that was given it.
class SystemNotificationDelivering {
public:
    virtual ~SystemNotificationDelivering() = default;

    virtual SystemNotificationAuthorization authorizationStatus() const = 0;
    virtual void refreshAuthorization() = 0;
    // Reports whether banners may now be shown.
    virtual void requestAuthorization(std::function<void(bool granted)> done) = 0;
    // Reports none once the banner is shown, or why it could not be. Without permission it
    // shows nothing and reports success.
    virtual void deliver(const SystemNotificationRequest& request, std::function<void(std::optional<QString> error)> done) = 0;
    // Takes down the banners of these records, shown or still on their way.
    virtual void withdraw(const QList<QUuid>& recordIDs) = 0;
};

} // namespace qv
