#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace qv {

// A files pane as the session snapshot keeps it: the folders open in its tree, its open
// documents in tab order and the selected one.
struct FilesPaneSnapshot {
    QUuid id;
    QString workspaceID;
    QStringList expandedPaths;
    QStringList openDocumentPaths;
    std::optional<QString> selectedDocumentPath;
};

} // namespace qv
