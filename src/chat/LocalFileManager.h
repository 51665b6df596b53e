#pragma once

#include <QString>

#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace qv {

// What attaching needs to know about one item on disk.
struct LocalFileStatus {
    enum class Kind { regular, directory, other };
    Kind kind = Kind::other;
    qint64 size = 0;
    uid_t owner = 0;
    mode_t permissions = 0; // the 07777 bits
    qint64 modifiedSecs = 0; // since the epoch
};

// The file-system calls that attaching goes through. Every call is a plain POSIX call; the
// class exists so tests can stand in for what a root test process cannot produce for real
// (an unreadable file) or cannot time by hand (a file that changes between two calls).
class LocalFileManager {
public:
    virtual ~LocalFileManager() = default;

    // The process-wide manager: the real calls, nothing else.
    static LocalFileManager& defaultManager();

    // stat(2): links followed. None when the item is missing or cannot be looked at.
    virtual std::optional<LocalFileStatus> status(const QString& path);
    // lstat(2): a link is reported as `other`, never followed.
    virtual std::optional<LocalFileStatus> linkStatus(const QString& path);
    // access(2) with R_OK.
    virtual bool isReadable(const QString& path);
    // Opens an item for reading without following a final link, without blocking on a
    // FIFO and without becoming a controlling terminal. A descriptor, or -1 with errno set.
    virtual int openForReading(const QString& path);
    // fstat(2) of an open descriptor.
    virtual std::optional<LocalFileStatus> status(int fd);

    static LocalFileStatus fromStat(const struct stat& st);
};

} // namespace qv
