#pragma once

#include <QJsonObject>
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
    // The payload object as it was read, keys this build does not know included, so that a
    // pane whose own session cannot use everything in it writes it back as it was. Empty for
    // a pane opened in this run.
    QJsonObject storedPayload;

    bool operator==(const FilesPaneSnapshot&) const = default;
};

} // namespace qv
