#include "PastedImageFolder.h"

#include "base/FileOps.h"
#include "base/PrivateRuntimeFolder.h"
#include "chat/LocalFilePath.h"
#include "telemetry/log/PerfCategory.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::PastedImageFolder {

QString pathIn(const QString& runtimeFolder)
{
    return runtimeFolder + QLatin1Char('/') + QLatin1String(kName);
}

Expected<QString, QString> prepare(const QString& folder)
{
    return PrivateRuntimeFolder::preparePrivateFolder(folder);
}

Expected<QString, QString> prepare()
{
    const auto runtime = PrivateRuntimeFolder::resolve();
    if (!runtime)
        return unexpected(runtime.error());
    return prepare(pathIn(*runtime));
}

int removeStale(const QString& folder, const QDateTime& now)
{
    if (!PrivateRuntimeFolder::isPrivate(folder))
        return 0;
    // Work relative to the opened folder, so a folder swapped for a link meanwhile is
    // never followed.
    DIR* dir = openFolderListing(folder);
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    const qint64 cutoff = now.toSecsSinceEpoch() - kMaxAgeSecs;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (qint64(st.st_mtim.tv_sec) >= cutoff)
            continue;
        if (::unlinkat(dirFd, name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    if (removed > 0)
        qCInfo(Perf::logger(PerfCategory::chat), "removed %d pasted images older than a day", removed);
    return removed;
}

QStringList locations(const QString& dataFolder)
{
    QStringList out;
    for (const QString& place : PrivateRuntimeFolder::places(qEnvironmentVariable("XDG_RUNTIME_DIR"), dataFolder))
        out << LocalFilePath::resolved(pathIn(place));
    return out;
}

} // namespace qv::PastedImageFolder
