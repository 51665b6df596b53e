#pragma once

#include "panes/store/ThreadSession.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace qv {

// A thread pane as the session snapshot keeps it: its conversation and the unsent draft.
struct ThreadPaneSnapshot {
    QUuid id;
    QString workspaceID;
    ThreadSession::Thread thread;
    QString draft;
    // The payload object as it was read, keys this build does not know included, so that a
    // pane whose own session cannot use everything in it writes it back as it was. Empty for
    // a pane opened in this run.
    QJsonObject storedPayload;

    bool operator==(const ThreadPaneSnapshot&) const = default;
};

} // namespace qv
