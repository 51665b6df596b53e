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

// Reads `path` whole as UTF-8 (an initial byte-order mark is dropped). The error is the
// system's wording of the failed step, or that the bytes are not UTF-8.
Expected<TextFileRead, QString> readTextFile(const QString& path);

} // namespace qv
