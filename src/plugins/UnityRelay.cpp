#include "UnityRelay.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace qv::UnityRelay {

bool passesCheck(const QString& path, const QString& home)
{
    // canonicalFilePath resolves every link and is empty when the target does not exist.
    const QString folder = QFileInfo(QDir(home).filePath(QString::fromLatin1(kFolder))).canonicalFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || resolved.isEmpty())
        return false;
    if (resolved != folder && !resolved.startsWith(folder + u'/'))
        return false;
    const QFileInfo target(resolved);
    if (!target.fileName().startsWith(QLatin1String("relay_")) || !target.isFile())
        return false;
    return ::access(QFile::encodeName(resolved).constData(), X_OK) == 0;
}

std::optional<QString> find(const QString& home, const QStringList& candidates)
{
    const QDir folder(QDir(home).filePath(QString::fromLatin1(kFolder)));
    for (const QString& candidate : candidates) {
        const QString path = folder.filePath(candidate);
        if (passesCheck(path, home))
            return path;
    }
    return std::nullopt;
}

} // namespace qv::UnityRelay
