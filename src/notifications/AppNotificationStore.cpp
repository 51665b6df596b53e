#include "notifications/AppNotificationStore.h"

namespace qv {

AppNotificationStore::AppNotificationStore(QObject* parent)
    : QObject(parent)
{
}

void AppNotificationStore::setRecords(QList<AppNotificationRecord> records)
{
    if (records == m_records)
        return;
    m_records = std::move(records);
    emit recordsChanged();
}

std::optional<AppNotificationRecord> AppNotificationStore::record(const QUuid& id) const
{
    for (const AppNotificationRecord& r : m_records) {
        if (r.id == id)
            return r;
    }
    return std::nullopt;
}

} // namespace qv
