#pragma once

#include "notifications/AppNotificationRecord.h"

#include <QList>

namespace qv {

// The two numbers on the bell.
struct NotificationCounts {
    // Records the user has not seen.
    int unread = 0;
    // Requests for input still open, seen or not.
    int needsInput = 0;

    // One pass over the records.
    static NotificationCounts of(const QList<AppNotificationRecord>& records);

    bool operator==(const NotificationCounts&) const = default;
};

} // namespace qv
