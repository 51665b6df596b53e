#include "MindFiles.h"

#include "base/FileOps.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

FileStamp stampOf(const struct stat& st)
{
    return FileStamp{true, st.st_dev, st.st_ino, qint64(st.st_size),
                     qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

FileStamp FileStamp::of(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

Expected<TextFileRead, QString> readTextFile(const QString& path, qint64 limit)
{
    TextFileRead read;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A file in place of a folder on the way leaves no file at the path either.
        if (errno == ENOENT || errno == ENOTDIR)
            return read;
        return unexpected(systemText(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return unexpected(systemText(err));
    }
    // Only a regular file: a pipe or device put in its place must not hang the main thread.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return unexpected(S_ISDIR(st.st_mode) ? systemText(EISDIR) : QStringLiteral("It is not a regular file."));
    }
    // Checked before a byte is read, and again while reading, for a file that grows.
    const std::optional<QByteArray> bytes = st.st_size > limit ? std::nullopt : readFully(fd, limit);
    const int err = st.st_size > limit ? EFBIG : errno;
    ::close(fd);
    if (!bytes && err == EFBIG) {
        return unexpected(QStringLiteral("It is too large to load (%1 MiB; the limit is %2 MiB).")
                              .arg(QString::number(double(std::max<qint64>(st.st_size, limit + 1)) / (1024 * 1024), 'f', 1))
                              .arg(limit / (1024 * 1024)));
    }
    if (!bytes)
        return unexpected(systemText(err));
    QStringDecoder decoder(QStringDecoder::Utf8);
    read.text = decoder(*bytes);
    if (decoder.hasError())
        return unexpected(QStringLiteral("The file is not UTF-8 text."));
    read.exists = true;
    read.stamp = stampOf(st);
    read.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
    return read;
}

} // namespace qv
