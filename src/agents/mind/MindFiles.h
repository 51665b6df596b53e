#pragma once

#include "base/Expected.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace qv {

// What identifies one version of a file: a writer that replaced it (new inode) or wrote into
// it (size or nanosecond modification time) since it was read changes at least one of these.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;

    // Of what is at `path` now (following a link); a file that is not there is !exists.
    static FileStamp of(const QString& path);
};

// A text file as read for a change: its text, its modification time and the stamp of the
// very version read, to compare again just before the new content replaces it.
struct TextFileRead {
    bool exists = false; // false: no file, empty text
    QString text;
    std::optional<QDateTime> modified;
    FileStamp stamp;
};

// The most of one memory file or SKILL.md that is read: an agent's shell can write any size
// there, and the whole text is held, parsed and put into every briefing.
inline constexpr qint64 kMindFileReadLimit = 4 * 1024 * 1024;

// Reads `path` whole as UTF-8 (an initial byte-order mark is dropped), up to `limit` bytes.
// The error is the system's wording of the failed step, that the bytes are not UTF-8, or
// that the file is too large to load; a file over the limit is left as it is.
Expected<TextFileRead, QString> readTextFile(const QString& path, qint64 limit = kMindFileReadLimit);

} // namespace qv
