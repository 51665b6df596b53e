#pragma once

#include "chat/FileMentionEntry.h"
#include "chat/FileMentionToken.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv::FileMention {

// The mention that ends at the caret: an "@" at the start of the text or after white space,
// followed by letters, marks, numbers and ".", "_", "/", "-" up to the caret. Offsets count
// UTF-16 units; a caret past the end counts as the end, and half of a surrogate pair is
// never part of a token (so an emoji stops it).
std::optional<FileMentionToken> token(const QString& text, int caret);

// The menu's rows for a query over one index's entries, at most `limit`: the top level for
// an empty query, a folder's children for "folder/", else ranked matches (under the folder
// before the last "/", when there is one). Folder narrowing is case-sensitive.
QList<FileMentionEntry> match(const QList<FileMentionEntry>& entries, const QString& query, qsizetype limit);

// The direct children of `folder` (the top level when absent): folders first, then by name
// in the user's collation, case-insensitively.
QList<FileMentionEntry> children(const QList<FileMentionEntry>& entries, const std::optional<QString>& folder,
                                 qsizetype limit);

// Entries whose name begins with, name contains, or path contains the query (ignoring
// case): matching folders, then files, then folders matched only by their path; within a
// group by tier, then shallower, shorter and alphabetical paths.
QList<FileMentionEntry> rank(const QList<FileMentionEntry>& entries, const QString& query, qsizetype limit);

} // namespace qv::FileMention
