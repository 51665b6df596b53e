#pragma once

#include "base/Expected.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qv {

// Where pasted images that are not files are written before they are attached: a folder
// "qvone-composer-drops" in the private runtime folder. It must be a folder of this user,
// not a link and closed to everyone else; a folder found otherwise is refused, never
// repaired, since someone else may have planted it. Pasted images are only needed until
// staging has copied them, so those older than a day are removed at launch and on each
// paste.
namespace PastedImageFolder {

inline constexpr const char* kName = "qvone-composer-drops";
inline constexpr qint64 kMaxAgeSecs = 24 * 60 * 60;

// The folder inside a private runtime folder.
QString pathIn(const QString& runtimeFolder);

// Makes `folder` 0700 when missing and checks it. The folder, or why it cannot be used.
Expected<QString, QString> prepare(const QString& folder);
// <private runtime folder>/qvone-composer-drops, prepared.
Expected<QString, QString> prepare();

// Removes the files (and links) in `folder` last modified more than a day before `now`;
// folders inside are left alone. Nothing happens unless `folder` is private. Returns how
// many were removed.
int removeStale(const QString& folder, const QDateTime& now);

// Every place pasted images of a data folder can be: under $XDG_RUNTIME_DIR and under the
// data folder's fallback "tmp", links resolved.
QStringList locations(const QString& dataFolder);

} // namespace PastedImageFolder

} // namespace qv
