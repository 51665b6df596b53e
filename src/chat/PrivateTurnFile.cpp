#include "chat/PrivateTurnFile.h"

#include "base/FileOps.h"
#include "base/SecureRandom.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

Expected<PrivateTurnFile, QString> PrivateTurnFile::create(const QString& folder, const QString& prefix,
                                                           const QString& suffix, const QByteArray& content)
{
    const auto random = secureRandomBytes(16);
    if (!random)
        return unexpected(QStringLiteral("no random name could be made"));
    const QString path = folder + QLatin1Char('/') + prefix + QString::fromLatin1(random->toHex()) + suffix;
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return unexpected(QStringLiteral("%1 could not be created: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    PrivateTurnFile file(path);
    const bool written = writeFully(fd, content.constData(), content.size());
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        return unexpected(QStringLiteral("%1 could not be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    return file;
}

PrivateTurnFile::PrivateTurnFile(PrivateTurnFile&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

PrivateTurnFile& PrivateTurnFile::operator=(PrivateTurnFile&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

PrivateTurnFile::~PrivateTurnFile() { remove(); }

void PrivateTurnFile::remove()
{
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(std::exchange(m_path, {})).constData());
}

} // namespace qv
