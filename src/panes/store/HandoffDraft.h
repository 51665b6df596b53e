#pragma once

#include "app/workspaces/CodingAgent.h"

#include <QString>
#include <QUuid>

namespace qv {

// A conversation packed as a role-labelled transcript for another agent, held by the store
// of live pane sessions while the window's hand-off flow runs.
struct HandoffDraft {
    QUuid id;
    QUuid sourcePaneID;
    QString workspaceID;
    CodingAgent source = CodingAgent::claude;
    QString sourceTitle;
    QString transcript;

    bool operator==(const HandoffDraft&) const = default;
};

} // namespace qv
