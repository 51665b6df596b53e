#include "FolderAccess.h"

#include "app/workspaces/TildePath.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <dirent.h>

namespace qv {

namespace {

struct Held {
    QString path;  // where access was started
    bool started = false;
};

struct Table {
    QMutex lock;
    QHash<QString, Held> heldByPath;
};

Table& table()
{
    static Table t;
    return t;
}

// Starting and stopping access: Linux has no scoped grants, so there is nothing to start.
bool startAccess(const QString&) { return false; }
void stopAccess(const QString&) {}

struct Resolved {
    QString path;
    bool stale = false;
};

std::optional<Resolved> resolveBookmark(const QByteArray&) { return std::nullopt; }

} // namespace

std::optional<QByteArray> FolderAccess::createBookmark(const QString&)
{
    return std::nullopt;
}

FolderAccess::Acquired FolderAccess::acquire(const QString& path, const std::optional<QByteArray>& bookmark)
{
    const QString key = standardizedPath(path);
    {
        QMutexLocker locker(&table().lock);
        const auto it = table().heldByPath.constFind(key);
        if (it != table().heldByPath.constEnd()) {
            const QString heldPath = it->path;
            locker.unlock();
            return {canList(heldPath), bookmark};
        }
    }

    QString openPath = path;
    std::optional<QByteArray> handBack;
    if (!bookmark) {
        handBack = createBookmark(path);
    } else if (const auto resolved = resolveBookmark(*bookmark)) {
        openPath = resolved->path;
        handBack = bookmark;
        if (resolved->stale) {
            if (auto fresh = createBookmark(openPath))
                handBack = fresh;
        }
    } else {
        handBack = bookmark;
    }
    openPath = expandTilde(openPath);

    const bool started = startAccess(openPath);
    {
        QMutexLocker locker(&table().lock);
        table().heldByPath.insert(key, Held{openPath, started});
    }
    return {canList(openPath), handBack};
}

bool FolderAccess::acquireAll(const QString& primary, const QStringList& extras)
{
    bool all = acquire(primary).canList;
    for (const QString& extra : extras)
        all = acquire(extra).canList && all;
    return all;
}

void FolderAccess::release()
{
    QHash<QString, Held> taken;
    {
        QMutexLocker locker(&table().lock);
        taken.swap(table().heldByPath);
    }
    for (const Held& held : std::as_const(taken)) {
        if (held.started)
            stopAccess(held.path);
    }
}

bool FolderAccess::canList(const QString& path)
{
    DIR* dir = ::opendir(QFile::encodeName(expandTilde(path)).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

bool FolderAccess::isHeld(const QString& path)
{
    QMutexLocker locker(&table().lock);
    return table().heldByPath.contains(standardizedPath(path));
}

int FolderAccess::heldCount()
{
    QMutexLocker locker(&table().lock);
    return int(table().heldByPath.size());
}

} // namespace qv
