#pragma once

#include "notifications/AppNotificationRecord.h"

#include <QList>
#include <QObject>

namespace qv {

// The notification records of the window, on the main thread. Views that show them (the
// title bar's bell) follow `recordsChanged`.
class AppNotificationStore : public QObject {
    Q_OBJECT
public:
    explicit AppNotificationStore(QObject* parent = nullptr);

    const QList<AppNotificationRecord>& records() const { return m_records; }
    // Publishes the records when they differ from those held.
    void setRecords(QList<AppNotificationRecord> records);
    // The record with this id, if any.
    std::optional<AppNotificationRecord> record(const QUuid& id) const;

signals:
    void recordsChanged();

private:
    QList<AppNotificationRecord> m_records;
};

} // namespace qv
