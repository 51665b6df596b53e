#include "notifications/NotificationCounts.h"

namespace qv {

NotificationCounts NotificationCounts::of(const QList<AppNotificationRecord>& records)
{
    NotificationCounts counts;
    for (const AppNotificationRecord& record : records) {
        if (!record.isRead)
            ++counts.unread;
        if (record.isOpenRequest())
            ++counts.needsInput;
    }
    return counts;
}

} // namespace qv
