/*
 * Creates folders and removes files or whole folders, counting an already reached state as success
 * and logging failures by the item's last name alone.
 */
#include "FileOps.h"

#include "telemetry/log/PerfCategory.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

bool ensureDirectory(const QString& folder)
{
    QFileInfo info(folder);
    if (info.isDir())
        return true;
    // A new QFileInfo is asked, since `info` may hold its cached answer from before the folder was
    // made.
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return true;
    qCCritical(Perf::logger(PerfCategory::store)).noquote() << "could not create" << info.fileName();
    return false;
}

bool removeItemIfPresent(const QString& path)
{
    QFileInfo info(path);
    // exists() follows links, so a link whose target is gone is caught by the second test.
    if (!info.exists() && !info.isSymLink())
        return true;
    bool ok;
    // A link to a folder is removed as a link, leaving the folder's contents alone.
    if (info.isDir() && !info.isSymLink())
        ok = QDir(path).removeRecursively();
    else
        ok = QFile::remove(path);
    if (!ok)
        qCCritical(Perf::logger(PerfCategory::store)).noquote() << "could not remove" << info.fileName();
    return ok;
}

} // namespace qv
