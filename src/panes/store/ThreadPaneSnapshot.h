#pragma once

#include "panes/store/ThreadSession.h"

#include <QString>
#include <QUuid>

namespace qv {

// A thread pane as the session snapshot keeps it: its conversation and the unsent draft.
struct ThreadPaneSnapshot {
    QUuid id;
    QString workspaceID;
    ThreadSession::Thread thread;
    QString draft;
};

} // namespace qv
