#pragma once

#include "chat/FileMentionEntry.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

// One item of a folder listing, as lstat saw it.
struct FileMentionListedItem {
    QString name;
    // The item's full path: the listed folder's path, "/", and the name.
    QString path;
    bool isDirectory = false;
    bool isSymbolicLink = false;
};

// How the walk reads the disk. The default lists with opendir/readdir and lstat, so hidden
// items are listed (and judged by the exclusion rule), links are never followed, and FIFOs
// and sockets are never opened. A folder that cannot be listed gives no value.
struct FileMentionFileSystem {
    std::function<std::optional<QList<FileMentionListedItem>>(const QString& folder)> list;
    // Every link in the path resolved; no value when nothing exists there.
    std::function<std::optional<QString>(const QString& path)> resolve;
    std::function<bool(const QString& path)> isFolder;

    static const FileMentionFileSystem& local();
};

// The files and folders of one workspace folder that the mention menu may offer, in walk
// order (breadth-first); build output, dependency caches, hidden files and secrets are left
// out and never entered.
struct FileMentionIndex {
    QList<FileMentionEntry> entries;
    // The walk stopped at its entry cap, or at its depth limit with folders left unlisted.
    bool truncated = false;

    bool operator==(const FileMentionIndex&) const = default;

    static constexpr int kDefaultMaxEntries = 4000;
    static constexpr int kDefaultMaxDepth = 8;

    static const QSet<QString>& ignoredNames();
    static const QSet<QString>& allowedDotfiles();
    static const QSet<QString>& sensitiveNames();

    // Never fails: a missing root, or one that is not a folder, gives an empty index; an
    // unreadable folder is skipped. `maxDepth` is at least 1.
    static FileMentionIndex build(const QString& root, const FileMentionFileSystem& fs = FileMentionFileSystem::local(),
                                  int maxEntries = kDefaultMaxEntries, int maxDepth = kDefaultMaxDepth);
    // The entry for one listed item under the resolved root, or none when it is rejected.
    static std::optional<FileMentionEntry> makeEntry(const FileMentionListedItem& item, const QString& rootPath,
                                                     const FileMentionFileSystem& fs = FileMentionFileSystem::local());
    static bool isExcluded(const QString& name, const QString& relPath);
};

} // namespace qv
