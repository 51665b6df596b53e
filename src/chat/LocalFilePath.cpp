#include "LocalFilePath.h"

#include "app/workspaces/TildePath.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>

namespace qv::LocalFilePath {

QString standardized(const QString& path)
{
    if (path.isEmpty())
        return path;
    // An absolute path never starts with "~", so nothing is expanded.
    return standardizedPath(path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

QString resolved(const QString& path)
{
    const QString standard = standardized(path);
    if (standard.isEmpty())
        return standard;
    char buffer[PATH_MAX];
    if (::realpath(QFile::encodeName(standard).constData(), buffer) == nullptr)
        return standard;
    return standardized(QFile::decodeName(buffer));
}

bool hasControlCharacter(const QString& path)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

std::optional<QString> fromURL(const QUrl& url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url.path(QUrl::FullyDecoded);
}

QString lastComponent(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/"))
        return {};
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace qv::LocalFilePath
