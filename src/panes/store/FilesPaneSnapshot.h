#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>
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

    static constexpr qsizetype kMaxExpandedPaths = 512;
    static constexpr qsizetype kMaxOpenPaths = 128;
    // User-perceived characters, not bytes or UTF-16 units.
    static constexpr qsizetype kMaxPathLength = 1024;

    // A stored path that names one item below the workspace by itself: not empty, at most
    // kMaxPathLength characters, not absolute, no NUL, and no empty, "." or ".." component.
    static bool isSafeRelativePath(QStringView path);
    // A copy fit to restore from a session file that may be old, edited or damaged: of the
    // first kMaxExpandedPaths expanded and kMaxOpenPaths open paths, the safe ones, once each
    // and in ascending order; the selection only when it is one of the open paths kept.
    FilesPaneSnapshot sanitized() const;
    // Ascending order of stored paths: canonically composed, then by code point. Paths equal
    // once composed but stored apart name different files here and keep a fixed order.
    static void sortAscending(QStringList& paths);

    bool operator==(const FilesPaneSnapshot&) const = default;
};

} // namespace qv
