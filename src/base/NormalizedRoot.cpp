#include "base/NormalizedRoot.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <optional>

namespace qv {

namespace {

QString withHomeExpanded(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// realpath(3) of a path whose parent is already resolved; none when the last component is
// missing, a link loop, unreadable, or not representable as a C string.
std::optional<QString> resolvedOnDisk(const QString& path)
{
    if (path.contains(QChar(0)))
        return std::nullopt;
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    QString out = QFile::decodeName(resolved);
    std::free(resolved);
    return out;
}

} // namespace

QString normalizedRoot(const QString& given)
{
    if (given.isEmpty())
        return {};
    QString path = withHomeExpanded(given);
    if (!path.startsWith(QLatin1Char('/')))
        path = QDir::currentPath() + QLatin1Char('/') + path;

    // `out` is built without a trailing "/" ("" is the root); its first `onDisk` characters
    // are a resolved path that exists.
    QString out;
    qsizetype onDisk = 0;
    bool resolving = true;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            out.truncate(std::max<qsizetype>(0, out.lastIndexOf(QLatin1Char('/'))));
            if (out.size() <= onDisk) {
                onDisk = out.size();
                resolving = true;
            }
            continue;
        }
        out += QLatin1Char('/') + part;
        if (!resolving)
            continue;
        if (const auto real = resolvedOnDisk(out)) {
            out = *real == QLatin1String("/") ? QString() : *real;
            onDisk = out.size();
        } else {
            resolving = false;
        }
    }
    return out.isEmpty() ? QStringLiteral("/") : out;
}

} // namespace qv
