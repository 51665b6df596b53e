#pragma once

#include "notifications/AgentInputResolution.h"
#include "notifications/AppNotificationKind.h"
#include "notifications/NotificationTarget.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <optional>

namespace qv {

// One notification as the window reads it: what it points at, whether the user has seen it,
// what it tells and, for a request for input, how that request stopped being open.
//
// Stored as one flat object. "outcome" is always written, and "failed" for a record that
// waits for input, because files of every version carry that key and readers require it.
// A record from before targets existed names its chat by "threadID"; it is read, never
// written. Dates keep whole seconds, so a record read back may differ from the one in
// memory by its sub-second part.
struct AppNotificationRecord {
    QUuid id;
    QUuid runID;
    NotificationTarget target;
    std::optional<QUuid> profileID;
    std::optional<QUuid> routineID;
    AppNotificationKind kind = AppNotificationKind::settled(AgentRunOutcome::completed);
    QDateTime createdAt;
    bool isRead = false;
    std::optional<AgentInputResolution> resolution;

    static Expected<AppNotificationRecord, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;

    // A request for input that nothing has answered yet, whether the user has seen it or not.
    bool isOpenRequest() const { return kind.which() == AppNotificationKind::Case::needsInput && !resolution; }

    bool operator==(const AppNotificationRecord&) const = default;
};

// The document of "notifications.json": the records, newest first. Any schema version
// decodes; the store decides what a newer one means.
struct AppNotificationArchive {
    static constexpr qint64 kCurrentSchemaVersion = 3;

    qint64 schemaVersion = kCurrentSchemaVersion;
    QList<AppNotificationRecord> records;

    static Expected<AppNotificationArchive, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;

    bool operator==(const AppNotificationArchive&) const = default;
};

} // namespace qv
