#include "TildePath.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <vector>

namespace qv {

QString homeFolderPath()
{
    return QDir::cleanPath(QDir::homePath());
}

QString expandTilde(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return homeFolderPath() + rest;

    // getpwnam_r: the plain call shares one static buffer across threads.
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    const QByteArray name = user.toLocal8Bit();
    if (::getpwnam_r(name.constData(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found || !pw.pw_dir)
        return path;
    return QDir::cleanPath(QFile::decodeName(pw.pw_dir)) + rest;
}

QString trimTrailingSlashes(const QString& path)
{
    qsizetype end = path.size();
    while (end >= 2 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.left(end);
}

QString tildeAbbreviated(const QString& given)
{
    const QString path = trimTrailingSlashes(given);
    const QString home = homeFolderPath();
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home) && path.at(home.size()) == QLatin1Char('/'))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString standardizedPath(const QString& path)
{
    const QString expanded = expandTilde(path);
    if (expanded.isEmpty())
        return expanded;
    QString clean = QDir::cleanPath(expanded);
    // cleanPath keeps ".." that climb above the root; the root has no parent.
    while (clean.startsWith(QLatin1String("/..")) && (clean.size() == 3 || clean.at(3) == QLatin1Char('/')))
        clean = clean.size() == 3 ? QStringLiteral("/") : clean.mid(3);
    return clean;
}

QString resolvedPath(const QString& path)
{
    const QString standard = standardizedPath(path);
    const QString canonical = QFileInfo(standard).canonicalFilePath();
    return canonical.isEmpty() ? standard : QDir::cleanPath(canonical);
}

} // namespace qv
