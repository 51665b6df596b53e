#include "LocalFileManager.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

LocalFileManager& LocalFileManager::defaultManager()
{
    static LocalFileManager manager;
    return manager;
}

LocalFileStatus LocalFileManager::fromStat(const struct stat& st)
{
    LocalFileStatus s;
    s.kind = S_ISREG(st.st_mode) ? LocalFileStatus::Kind::regular
        : S_ISDIR(st.st_mode)    ? LocalFileStatus::Kind::directory
                                 : LocalFileStatus::Kind::other;
    s.size = qint64(st.st_size);
    s.owner = st.st_uid;
    s.permissions = st.st_mode & 07777;
    s.modifiedSecs = qint64(st.st_mtim.tv_sec);
    return s;
}

std::optional<LocalFileStatus> LocalFileManager::status(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

std::optional<LocalFileStatus> LocalFileManager::linkStatus(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

bool LocalFileManager::isReadable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

int LocalFileManager::openForReading(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::optional<LocalFileStatus> LocalFileManager::status(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

} // namespace qv
