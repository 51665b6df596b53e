#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// The fields of a terminal pane session that the window reads: its identity, its agent
// tool, the workspace it was opened in (the path, fixed for the session) and the standing
// agent it was launched for, if any.
struct TerminalPaneSummary {
    QUuid id;
    CodingAgent agent = CodingAgent::shell;
    QString workspaceID;
    std::optional<QUuid> profileID;

    bool operator==(const TerminalPaneSummary&) const = default;
};

} // namespace qv
