#include "AtomicFile.h"

#include "base/FileOps.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

QString errnoText(const char* step, const QString& path, int err)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(step), path, QString::fromLocal8Bit(std::strerror(err)));
}

} // namespace

Expected<Ok, SaveError> saveFileAtomically(const QString& path, const QByteArray& data, FileMode mode,
                                           const BeforeReplaceHook& beforeReplace)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    const QByteArray dirBytes = QFile::encodeName(dir);
    QByteArray tmpl = QFile::encodeName(dir + QLatin1Char('/') + QLatin1Char('.') + info.fileName() + QStringLiteral(".tmp-XXXXXX"));

    // mkostemp creates the file 0600; a default-mode file is widened to what umask allows
    // before any byte is written, so the final file never passes through a wider mode.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return unexpected(SaveError{errnoText("create temporary file for", path, errno), errno});
    const QString tmpPath = QFile::decodeName(tmpl);
    auto fail = [&](const char* step, int err) {
        ::close(fd);
        ::unlink(tmpl.constData());
        return unexpected(SaveError{errnoText(step, tmpPath, err), err});
    };
    struct stat existing {};
    if (mode == FileMode::KeepExisting) {
        if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &existing) == 0) {
            if (::fchmod(fd, existing.st_mode & 0777) != 0)
                return fail("set mode of", errno);
        } else {
            mode = FileMode::Default;
        }
    }
    if (mode == FileMode::Default) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0)
            return fail("set mode of", errno);
    } else if (mode == FileMode::OwnerExecutable) {
        if (::fchmod(fd, 0700) != 0)
            return fail("set mode of", errno);
    }
    if (!writeFully(fd, data.constData(), data.size()))
        return fail("write", errno);
    if (::fsync(fd) != 0)
        return fail("flush", errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return unexpected(SaveError{errnoText("close", tmpPath, err), err});
    }
    if (beforeReplace) {
        if (auto refused = beforeReplace()) {
            ::unlink(tmpl.constData());
            return unexpected(std::move(*refused));
        }
    }
    if (::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return unexpected(SaveError{errnoText("replace", path, err), err});
    }
    const int dfd = ::open(dirBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return unexpected(SaveError{errnoText("open folder of", path, errno), errno});
    const int rc = ::fsync(dfd);
    const int err = errno;
    ::close(dfd);
    if (rc != 0 && err != EINVAL)
        return unexpected(SaveError{errnoText("flush folder of", path, err), err});
    return Ok{};
}

Expected<Ok, SaveError> ensureDirectoryPath(const QString& path, bool ownerOnly)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(abs).isDir())
        return Ok{};
    const QString parent = QFileInfo(abs).absolutePath();
    if (parent != abs && !QFileInfo(parent).isDir()) {
        auto r = ensureDirectoryPath(parent, false);
        if (!r)
            return r;
    }
    if (::mkdir(QFile::encodeName(abs).constData(), ownerOnly ? 0700 : 0777) != 0 && errno != EEXIST)
        return unexpected(SaveError{errnoText("create folder", abs, errno)});
    if (!QFileInfo(abs).isDir())
        return unexpected(SaveError{QStringLiteral("create folder %1: a file of that name is in the way").arg(abs)});
    return Ok{};
}

} // namespace qv
