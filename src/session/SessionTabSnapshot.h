#pragma once

#include "session/SessionPaneNode.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qv {

// One tab of the stored window, the stored form of PaneTab: its workspace, its pane tree,
// the pane shown in the focused leaf and the title the user gave it.
struct SessionTabSnapshot {
    QUuid id;
    QString workspaceID;
    SessionPaneNode root;
    QUuid focusedPaneID;
    // Absent means no title of the user's own; an empty text is a title like any other.
    std::optional<QString> customTitle;

    static Expected<SessionTabSnapshot, JSONDecodeError> fromJSON(const QJsonValue& value);
    Expected<QJsonObject, SessionEncodeError> toJSON() const;

    bool operator==(const SessionTabSnapshot&) const = default;
};

} // namespace qv
