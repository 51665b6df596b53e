#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QString>
#include <QUuid>

namespace qv {

// The fields of a standing agent's profile that the window reads and that saving an edited
// agent sets: its identity, name, engine, brief and whether it may make its own routines.
struct AgentProfileSummary {
    QUuid id;
    QString name;
    CodingAgent engine = CodingAgent::claude;
    QString brief;
    bool allowAgentScheduling = true;

    bool operator==(const AgentProfileSummary&) const = default;
};

} // namespace qv
