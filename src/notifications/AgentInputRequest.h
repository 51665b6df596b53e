#pragma once

#include "notifications/AgentInputRequestKind.h"

namespace qv {

// A run's wait for the user. Stored as {"kind": <text value>}, the key required.
struct AgentInputRequest {
    AgentInputRequestKind kind = AgentInputRequestKind::unknown;

    static Expected<AgentInputRequest, JSONDecodeError> fromJSON(const QJsonValue& value);
    QJsonValue toJSON() const;

    bool operator==(const AgentInputRequest&) const = default;
};

} // namespace qv
