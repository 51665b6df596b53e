#pragma once

#include "base/Expected.h"

#include <QString>
#include <QStringList>

namespace qv {

// The private runtime folder: $XDG_RUNTIME_DIR/quorvantel-one, made 0700 when missing. It
// must be a real folder (not a link), ours, and closed to everyone else; when it is not, or
// when there is no XDG_RUNTIME_DIR, the data folder's "tmp" (also 0700) serves instead and
// the log says why. The single-instance socket and temporary files live here.
namespace PrivateRuntimeFolder {

// Whether `path` is a folder (not a link) owned by this user with no group or other bits.
bool isPrivate(const QString& path);

// Every place the folder can be, the preferred one first: <runtimeDir>/quorvantel-one
// (left out when `runtimeDir` is empty), then <dataFolder>/tmp.
QStringList places(const QString& runtimeDir, const QString& dataFolder);

Expected<QString, QString> resolve(const QString& runtimeDir, const QString& dataFolder);

// Makes `folder` (one level, inside a private folder) 0700 when missing and checks it as
// isPrivate does. The folder, or why it cannot be used: a folder found otherwise is refused,
// never repaired, since someone else may have planted it.
Expected<QString, QString> preparePrivateFolder(const QString& folder);
// From the environment and the flavour's data folder.
Expected<QString, QString> resolve();

} // namespace PrivateRuntimeFolder

} // namespace qv
