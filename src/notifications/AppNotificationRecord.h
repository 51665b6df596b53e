#pragma once

#include "notifications/AgentInputResolution.h"
#include "notifications/AppNotificationKind.h"
#include "notifications/NotificationTarget.h"

#include <QUuid>

#include <optional>

namespace qv {

// One notification as the window reads it: what it points at, whether the user has seen it,
// what it tells and, for a request for input, how that request stopped being open.
struct AppNotificationRecord {
    QUuid id;
    NotificationTarget target;
    std::optional<QUuid> profileID;
    bool isRead = false;
    AppNotificationKind kind = AppNotificationKind::settled(AgentRunOutcome::completed);
    std::optional<AgentInputResolution> resolution;

    bool operator==(const AppNotificationRecord&) const = default;
};

} // namespace qv
