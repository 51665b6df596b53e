#pragma once

#include "notifications/AppNotificationRecord.h"

#include <QString>

#include <functional>
#include <optional>

namespace qv {

// A code pane as a notification describes it: its agent tool's display name and its title.
struct NotificationPaneFacts {
    QString toolDisplayName;
    QString title;
};

// Where the window looks a record's target up; each answers none when the thing is gone.
struct AppNotificationDisplaySources {
    std::function<std::optional<QString>(const QUuid& profileID)> profileName;
    std::function<std::optional<QString>(const QUuid& chatID)> chatTitle;
    std::function<std::optional<NotificationPaneFacts>(const QUuid& paneID)> threadPane;
    std::function<std::optional<NotificationPaneFacts>(const QUuid& paneID)> terminalPane;
};

// How the window describes one record: who did the work, on what, and whether opening it
// can still bring its target forward.
struct AppNotificationDisplay {
    QString actorName;
    std::optional<QString> taskName;
    bool targetExists = false;
    QString unavailableDetail;

    static AppNotificationDisplay of(const AppNotificationRecord& record, const AppNotificationDisplaySources& sources);

    bool operator==(const AppNotificationDisplay&) const = default;
};

} // namespace qv
