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

AtomicFileWriter::AtomicFileWriter(QString path, FileMode mode)
    : m_path(std::move(path))
    , m_mode(mode)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    abandon();
}

void AtomicFileWriter::abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_tmpl.constData());
        m_fd = -1;
    }
}

Expected<Ok, SaveError> AtomicFileWriter::open()
{
    abandon();
    const QFileInfo info(m_path);
    m_tmpl = QFile::encodeName(info.absolutePath() + QLatin1Char('/') + QLatin1Char('.') + info.fileName()
                               + QStringLiteral(".tmp-XXXXXX"));

    // mkostemp creates the file 0600; a default-mode file is widened to what umask allows
    // before any byte is written, so the final file never passes through a wider mode.
    const int fd = ::mkostemp(m_tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return unexpected(SaveError{errnoText("create temporary file for", m_path, errno), errno});
    m_fd = fd;
    const QString tmpPath = QFile::decodeName(m_tmpl);
    auto fail = [&](const char* step, int err) {
        abandon();
        return unexpected(SaveError{errnoText(step, tmpPath, err), err});
    };
    FileMode mode = m_mode;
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
    return Ok{};
}

Expected<Ok, SaveError> AtomicFileWriter::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        return unexpected(SaveError{errnoText("write", m_path, EBADF), EBADF});
    if (!writeFully(m_fd, data, size)) {
        const int err = errno;
        const QString tmpPath = QFile::decodeName(m_tmpl);
        abandon();
        return unexpected(SaveError{errnoText("write", tmpPath, err), err});
    }
    return Ok{};
}

Expected<Ok, SaveError> AtomicFileWriter::commit(const BeforeReplaceHook& beforeReplace)
{
    if (m_fd < 0)
        return unexpected(SaveError{errnoText("write", m_path, EBADF), EBADF});
    const QString tmpPath = QFile::decodeName(m_tmpl);
    if (::fsync(m_fd) != 0) {
        const int err = errno;
        abandon();
        return unexpected(SaveError{errnoText("flush", tmpPath, err), err});
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(m_tmpl.constData());
        return unexpected(SaveError{errnoText("close", tmpPath, err), err});
    }
    if (beforeReplace) {
        if (auto refused = beforeReplace()) {
            ::unlink(m_tmpl.constData());
            return unexpected(std::move(*refused));
        }
    }
    const QFileInfo info(m_path);
    if (::rename(m_tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        const int err = errno;
        ::unlink(m_tmpl.constData());
        return unexpected(SaveError{errnoText("replace", m_path, err), err});
    }
    const int dfd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return unexpected(SaveError{errnoText("open folder of", m_path, errno), errno});
    const int rc = ::fsync(dfd);
    const int err = errno;
    ::close(dfd);
    if (rc != 0 && err != EINVAL)
        return unexpected(SaveError{errnoText("flush folder of", m_path, err), err});
    return Ok{};
}

Expected<Ok, SaveError> saveFileAtomically(const QString& path, const QByteArray& data, FileMode mode,
                                           const BeforeReplaceHook& beforeReplace)
{
    AtomicFileWriter writer(path, mode);
    if (auto opened = writer.open(); !opened)
        return opened;
    if (auto written = writer.write(data.constData(), data.size()); !written)
        return written;
    return writer.commit(beforeReplace);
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
