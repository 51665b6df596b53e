#pragma once

#include "notifications/AgentRunEventKind.h"
#include "notifications/NotificationTarget.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// One change in an agent run, as a producer (terminal pane, thread pane, chat store)
// reports it. All events of a run share `runID`. Equal when all seven fields are; events
// are never hashed and never stored.
struct AgentRunEvent {
    QUuid runID;
    NotificationTarget target;
    // The standing agent the run belongs to; none when the surface has no agent profile.
    std::optional<QUuid> profileID;
    // The routine that started the run; none for runs the user started.
    std::optional<QUuid> routineID;
    QString agentName;
    QDateTime occurredAt;
    AgentRunEventKind kind = AgentRunEventKind::inputResolved();

    bool operator==(const AgentRunEvent&) const = default;
};

} // namespace qv
