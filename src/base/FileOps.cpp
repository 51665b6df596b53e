#include "FileOps.h"

#include "base/AtomicFile.h"
#include "base/BaseLog.h"

#include <QDir>
#include <QFileInfo>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

bool ensureDirectory(const QString& folder)
{
    if (ensureDirectoryPath(folder, false))
        return true;
    qCCritical(BaseLog::store()).noquote() << "could not create" << QFileInfo(folder).fileName();
    return false;
}

bool pathOccupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool removeItemIfPresent(const QString& path, QString* error)
{
    if (!pathOccupied(path))
        return true;
    const QFileInfo info(path);
    bool ok;
    QString why;
    if (info.isDir() && !info.isSymLink()) {
        ok = QDir(path).removeRecursively();
        why = QStringLiteral("could not remove every item in %1").arg(path);
    } else {
        QFile file(path);
        ok = file.remove();
        why = file.errorString();
    }
    if (!ok) {
        qCCritical(BaseLog::store()).noquote() << "could not remove" << info.fileName();
        if (error)
            *error = why;
    }
    return ok;
}

DIR* openFolderListing(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* listing = ::fdopendir(fd);
    if (!listing)
        ::close(fd);
    return listing;
}

std::optional<QByteArray> readFully(int fd, qint64 limit)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        if (limit >= 0 && bytes.size() + n > limit) {
            errno = EFBIG;
            return std::nullopt;
        }
        bytes.append(buffer, n);
    }
}

bool writeFully(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace qv
