#include "session/SessionSnapshotDisk.h"

#include "base/AtomicFile.h"
#include "base/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

SaveError systemError(const char* step, const QString& path, int err)
{
    return {QStringLiteral("%1 %2: %3").arg(QLatin1String(step), path, QString::fromLocal8Bit(std::strerror(err)))};
}

QString parentOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Makes a rename or a new entry in the folder durable. A file system that cannot flush a
// folder (EINVAL) has nothing to flush.
Expected<Ok, SaveError> flushFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return unexpected(systemError("open folder", folder, errno));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL)
        return unexpected(systemError("flush folder", folder, err));
    return Ok{};
}

Expected<QByteArray, SaveError> readAtMost(const QString& path, qint64 atMost)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return unexpected(systemError("open", path, errno));
    QByteArray data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        data.reserve(qsizetype(std::min<qint64>(st.st_size, atMost)));
    char buffer[65536];
    while (data.size() < atMost) {
        const qint64 want = std::min<qint64>(qint64(sizeof buffer), atMost - data.size());
        const ssize_t n = ::read(fd, buffer, size_t(want));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return unexpected(systemError("read", path, err));
        }
        if (n == 0)
            break;
        data.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return data;
}

// Creates the folder and every missing ancestor owner-only, each new entry flushed in its
// parent, so a crash never leaves a file whose folder was not yet on disk.
Expected<Ok, SaveError> ensureOwnerOnlyFolder(const QString& folder)
{
    QStringList missing;
    for (QString f = QFileInfo(folder).absoluteFilePath(); !QFileInfo(f).isDir(); f = parentOf(f)) {
        if (parentOf(f) == f)
            break;
        missing.prepend(f);
    }
    for (const QString& f : missing) {
        if (auto made = ensureDirectoryPath(f, true); !made)
            return made;
        if (auto flushed = flushFolder(parentOf(f)); !flushed)
            return flushed;
    }
    return Ok{};
}

Expected<Ok, SaveError> writeOwnerOnly(const QByteArray& data, const QString& path)
{
    if (auto folder = ensureOwnerOnlyFolder(parentOf(path)); !folder)
        return folder;
    return saveFileAtomically(path, data, FileMode::OwnerOnly);
}

Expected<Ok, SaveError> moveReplacing(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return unexpected(systemError("move", from, errno));
    if (auto flushed = flushFolder(parentOf(to)); !flushed)
        return flushed;
    if (parentOf(from) != parentOf(to))
        return flushFolder(parentOf(from));
    return Ok{};
}

Expected<Ok, SaveError> removeItem(const QString& path)
{
    QString error;
    // A link goes as a link: its target is never followed.
    if (QFileInfo(path).isSymLink() || !QFileInfo(path).isDir()) {
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            return unexpected(systemError("remove", path, errno));
        return Ok{};
    }
    if (!removeItemIfPresent(path, &error))
        return unexpected(SaveError{error});
    return Ok{};
}

QStringList listFolder(const QString& folder)
{
    QDir dir(folder);
    QStringList out;
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    out.reserve(names.size());
    for (const QString& name : names)
        out.append(dir.absoluteFilePath(name));
    return out;
}

} // namespace

SessionSnapshotDisk::IO SessionSnapshotDisk::IO::live()
{
    IO io;
    io.exists = [](const QString& path) { return pathOccupied(path); };
    io.read = readAtMost;
    io.writeAtomic = writeOwnerOnly;
    io.move = moveReplacing;
    io.remove = removeItem;
    io.list = listFolder;
    return io;
}

} // namespace qv
