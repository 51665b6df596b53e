#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace qv {

// One entry of a workspace's file tree. Folders are read lazily: `children` is none until
// the folder has been listed, then its sorted entries (possibly none). Files and symbolic
// links never have children, so a link to a folder is a leaf that cannot be expanded.
struct FilesTreeNode {
    QString name;
    // Relative to the workspace root, "/" between components, never empty: the node's identity.
    QString relPath;
    bool isDirectory = false;
    std::optional<QList<FilesTreeNode>> children;

    const QString& id() const { return relPath; }

    // Build-output, cache and tool folders that are never listed, matched exactly and
    // case-sensitively against an entry's name in any folder.
    static const QSet<QString>& ignoredNames();

    // The folder's entries as sorted nodes with paths relative to `rootPath` (with or without
    // a trailing "/"). Never fails: a folder that is missing, not a folder or unreadable lists
    // as empty. Reads the disk: call it off the GUI thread.
    static QList<FilesTreeNode> listDirectory(const QString& folderPath, const QString& rootPath);
    // The node of one entry, or none when it is not shown (an ignored name, outside the root).
    static std::optional<FilesTreeNode> makeNode(const QString& name, const QString& absolutePath, bool isDirectory,
                                                 bool isSymLink, const QString& rootPath);
    // Folders first, then names in the collating order ignoring case, then relative paths in
    // code-point order.
    static void sort(QList<FilesTreeNode>& nodes);

    friend bool operator==(const FilesTreeNode&, const FilesTreeNode&) = default;
};

// Code-point order of two UTF-16 strings; QString's own comparison orders characters
// outside the BMP below U+E000..U+FFFF.
int compareCodePoints(const QString& a, const QString& b);

} // namespace qv
