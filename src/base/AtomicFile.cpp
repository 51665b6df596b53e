#include "AtomicFile.h"

#include "base/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qv {

namespace {

QString errnoText(const char* step, const QString& path, int err)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(step), path, QString::fromLocal8Bit(std::strerror(err)));
}

// The step of keeping a file's identity that the new file could not take: the file is then
// written in place instead.
constexpr int kIdentityNotKept = -1;

// Every extended attribute of `from` (ACLs among them) onto `to`. False when one could not be
// read or set; a file system without attributes has none to copy.
bool copyAttributes(int from, int to)
{
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    QByteArray names(qsizetype(size), '\0');
    size = ::flistxattr(from, names.data(), size_t(names.size()));
    if (size < 0)
        return false;
    names.truncate(qsizetype(size));
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t length = ::fgetxattr(from, name.constData(), nullptr, 0);
        if (length < 0)
            return false;
        QByteArray value(qsizetype(length), '\0');
        const ssize_t got = ::fgetxattr(from, name.constData(), value.data(), size_t(value.size()));
        if (got < 0 || ::fsetxattr(to, name.constData(), value.constData(), size_t(got), 0) != 0)
            return false;
    }
    return true;
}

// Writes `data` over the file itself: links, owner and attributes stay because the file
// does. Flushed before it is cut to size, so a crash leaves at worst the new content with
// the old tail, never a shortened old file.
Expected<Ok, SaveError> writeInPlace(const QString& path, const QByteArray& data, const BeforeReplaceHook& beforeReplace)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return unexpected(SaveError{errnoText("open", path, errno), errno});
    auto fail = [&](const char* step, int err) {
        ::close(fd);
        return unexpected(SaveError{errnoText(step, path, err), err});
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail("inspect", errno);
    if (!S_ISREG(st.st_mode))
        return fail("write", EINVAL);
    if (beforeReplace) {
        if (auto refused = beforeReplace()) {
            ::close(fd);
            return unexpected(std::move(*refused));
        }
    }
    if (!writeFully(fd, data.constData(), data.size()))
        return fail("write", errno);
    if (::fsync(fd) != 0)
        return fail("flush", errno);
    if (::ftruncate(fd, off_t(data.size())) != 0)
        return fail("set the size of", errno);
    if (::fsync(fd) != 0)
        return fail("flush", errno);
    if (::close(fd) != 0)
        return unexpected(SaveError{errnoText("close", path, errno), errno});
    return Ok{};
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

Expected<Ok, SaveError> AtomicFileWriter::createTemporary(bool shortName)
{
    const QFileInfo info(m_path);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    if (!shortName) {
        m_tmpl = QFile::encodeName(folder + QLatin1Char('.') + info.fileName() + QStringLiteral(".tmp-XXXXXX"));
        m_fd = ::mkostemp(m_tmpl.data(), O_CLOEXEC);
    } else {
        static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            QByteArray name = ".qv-";
            for (int i = 0; i < 8; ++i)
                name += kChars[QRandomGenerator::system()->bounded(int(sizeof kChars - 1))];
            m_tmpl = QFile::encodeName(folder) + name;
            m_fd = ::open(m_tmpl.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (m_fd < 0)
        return unexpected(SaveError{errnoText("create temporary file for", m_path, errno), errno});
    return Ok{};
}

Expected<Ok, SaveError> AtomicFileWriter::open()
{
    abandon();
    const QFileInfo info(m_path);
    struct stat existing {};
    FileMode mode = m_mode;
    if (mode == FileMode::KeepIdentity && ::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &existing) != 0)
        mode = FileMode::Default;

    // The temporary file is created 0600; a default-mode file is widened to what umask allows
    // before any byte is written, so the final file never passes through a wider mode.
    if (auto made = createTemporary(m_mode == FileMode::KeepIdentity); !made)
        return made;
    const int fd = m_fd;
    const QString tmpPath = QFile::decodeName(m_tmpl);
    auto fail = [&](const char* step, int err) {
        abandon();
        return unexpected(SaveError{errnoText(step, tmpPath, err), err});
    };
    if (mode == FileMode::KeepIdentity) {
        // Owner first: a change of owner clears the set-id bits the mode then restores.
        const int source = ::open(QFile::encodeName(info.absoluteFilePath()).constData(),
                                  O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        const bool kept = source >= 0 && (existing.st_uid == ::geteuid() && existing.st_gid == ::getegid()
                                          ? true : ::fchown(fd, existing.st_uid, existing.st_gid) == 0)
            && ::fchmod(fd, existing.st_mode & 07777) == 0 && copyAttributes(source, fd);
        if (source >= 0)
            ::close(source);
        if (!kept) {
            abandon();
            return unexpected(SaveError{QStringLiteral("the new file cannot keep the identity of %1").arg(m_path),
                                        kIdentityNotKept});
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
    if (mode == FileMode::KeepIdentity) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
            return writeInPlace(path, data, beforeReplace);
    }
    AtomicFileWriter writer(path, mode);
    if (auto opened = writer.open(); !opened) {
        if (opened.error().systemError == kIdentityNotKept)
            return writeInPlace(path, data, beforeReplace);
        return opened;
    }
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
