#pragma once

#include "notifications/AgentRunSource.h"

#include <QUuid>

namespace qv {

// The surface a run event or a notification points at, and that opening the notification
// brings forward. The same id under two sources names two different targets. Stored as
// {"id": <UUID text>, "source": <text value>}, both keys required.
struct NotificationTarget {
    AgentRunSource source = AgentRunSource::codeTerminal;
    QUuid id;

    static Expected<NotificationTarget, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;

    bool operator==(const NotificationTarget&) const = default;
};

size_t qHash(const NotificationTarget& target, size_t seed = 0);

} // namespace qv
