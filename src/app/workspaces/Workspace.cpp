#include "Workspace.h"

#include "app/store/JSONObjectReader.h"
#include "app/store/JSONObjectWriter.h"
#include "app/workspaces/TildePath.h"

#include <QFileInfo>
#include <QHashFunctions>

namespace qv {

QString Workspace::id() const
{
    return expandTilde(path);
}

QString Workspace::displayName() const
{
    if (customName)
        return *customName;
    return QFileInfo(id()).fileName();
}

QString Workspace::abbreviatedPath() const
{
    return tildeAbbreviated(id());
}

bool Workspace::folderExists() const
{
    return QFileInfo(id()).isDir();
}

QJsonValue Workspace::toJSON() const
{
    JSONObjectWriter w;
    w.set(u"path", path);
    w.setOptional(u"customName", customName);
    w.set(u"icon", icon);
    w.set(u"addedAt", addedAt);
    w.setOptional(u"lastOpenedAt", lastOpenedAt);
    w.setOptional(u"bookmark", bookmark);
    return w;
}

Expected<Workspace, JSONDecodeError> Workspace::fromJSON(const QJsonValue& value)
{
    JSONObjectReader r(value);
    Workspace w;
    w.path = r.required<QString>(u"path");
    w.customName = r.optional<QString>(u"customName");
    w.icon = r.required<QString>(u"icon");
    w.addedAt = r.required<QDateTime>(u"addedAt");
    w.lastOpenedAt = r.optional<QDateTime>(u"lastOpenedAt");
    w.bookmark = r.optional<QByteArray>(u"bookmark");
    return r.result(std::move(w));
}

size_t qHash(const Workspace& w, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, w.path);
    seed = combine(seed, w.customName.value_or(QString()));
    seed = combine(seed, w.icon);
    seed = combine(seed, w.addedAt.toMSecsSinceEpoch());
    seed = combine(seed, w.lastOpenedAt ? w.lastOpenedAt->toMSecsSinceEpoch() : qint64(-1));
    seed = combine(seed, w.bookmark.value_or(QByteArray()));
    return seed;
}

} // namespace qv
