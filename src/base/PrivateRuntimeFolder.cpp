#include "PrivateRuntimeFolder.h"

#include "base/AppFlavor.h"
#include "base/AtomicFile.h"
#include "base/BaseLog.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::PrivateRuntimeFolder {

namespace {

// Makes `path` 0700 when missing and checks it. An empty result means it is usable.
QString prepare(const QString& path)
{
    if (auto made = ensureDirectoryPath(path, true); !made)
        return made.error().message;
    if (!isPrivate(path))
        return QStringLiteral("%1 is not a private folder of this user").arg(path);
    return {};
}

} // namespace

bool isPrivate(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QStringList places(const QString& runtimeDir, const QString& dataFolder)
{
    QStringList out;
    if (!runtimeDir.isEmpty())
        out << runtimeDir + QStringLiteral("/quorvantel-one");
    out << dataFolder + QStringLiteral("/tmp");
    return out;
}

Expected<QString, QString> resolve(const QString& runtimeDir, const QString& dataFolder)
{
    const QStringList candidates = places(runtimeDir, dataFolder);
    QString why;
    if (!runtimeDir.isEmpty()) {
        const QString& preferred = candidates.first();
        why = prepare(preferred);
        if (why.isEmpty())
            return preferred;
    } else {
        why = QStringLiteral("XDG_RUNTIME_DIR is not set");
    }
    const QString& fallback = candidates.last();
    qCWarning(BaseLog::app(), "runtime folder: %s; using %s instead", qUtf8Printable(why),
              qUtf8Printable(fallback));
    // The data folder itself is private too.
    if (auto made = ensureDirectoryPath(dataFolder, true); !made)
        return unexpected(made.error().message);
    if (const QString problem = prepare(fallback); !problem.isEmpty())
        return unexpected(problem);
    return fallback;
}

Expected<QString, QString> preparePrivateFolder(const QString& folder)
{
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return unexpected(QStringLiteral("could not create %1").arg(folder));
    if (!isPrivate(folder))
        return unexpected(QStringLiteral("%1 is not a private folder of this user").arg(folder));
    return folder;
}

Expected<QString, QString> resolve()
{
    const auto data = AppFlavor::current().supportDirectory();
    if (!data)
        return unexpected(data.error().message);
    return resolve(qEnvironmentVariable("XDG_RUNTIME_DIR"), *data);
}

} // namespace qv::PrivateRuntimeFolder
