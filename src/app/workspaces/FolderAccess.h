#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// The process-wide table of folders whose access the app has opened, so that the app and the
// agent tools it starts there can work in them. On a Mac a folder outside the sandbox needs a
// security-scoped grant; Linux has no such thing, so here bookmarks are never made or
// resolved and starting access answers false. The table, its keying and the listing probe
// keep their contract, and the callers keep theirs: a caller that hands in a bookmark gets it
// back unchanged.
//
// Keys are standardised paths (tilde expanded, "."/".." and redundant or trailing separators
// removed), so "~/x", "/home/u/x" and "/home/u/x/" are one entry. Grants are not counted:
// opening a folder again only looks it up, and release() closes everything.
// Every operation is safe from any thread.
class FolderAccess {
public:
    struct Acquired {
        bool canList = false;
        std::optional<QByteArray> bookmark; // the bookmark the caller should keep
    };

    static Acquired acquire(const QString& path, const std::optional<QByteArray>& bookmark = std::nullopt);
    // Opens the primary folder, then each extra one, all of them even after a failure.
    // True only when every one can be listed.
    static bool acquireAll(const QString& primary, const QStringList& extras = {});
    // Closes every grant and empties the table.
    static void release();
    // Whether the folder's entries can be listed (an empty folder can; a file, a missing
    // path or a folder without read permission cannot).
    static bool canList(const QString& path);

    // A security-scoped bookmark of a folder; none here.
    static std::optional<QByteArray> createBookmark(const QString& path);

    // Whether the folder is in the table; for tests and diagnostics.
    static bool isHeld(const QString& path);
    static int heldCount();

    FolderAccess() = delete;
};

} // namespace qv
