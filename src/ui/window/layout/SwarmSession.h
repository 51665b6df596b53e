#pragma once

#include "app/workspaces/CodingAgent.h"
#include "terminal/session/SessionActivity.h"

#include <QString>
#include <QUuid>

namespace qv {

// One terminal pane as the dashboard of running agents reads it.
struct SwarmSession {
    QUuid id;
    QString workspaceID;
    QString workspaceName;
    QString title;
    CodingAgent agent = CodingAgent::shell;
    SessionActivity activity;

    bool operator==(const SwarmSession&) const = default;
};

} // namespace qv
