#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <dirent.h>

namespace qv {

// Creates the folder and any missing parents (an existing folder is success). Failures are
// logged on the "store" logger and answered false, never thrown. Sets no permissions.
bool ensureDirectory(const QString& folder);

// Whether anything is at `path`, a dangling symbolic link included: code that must never
// replace an existing file asks this rather than QFileInfo::exists, which follows links.
bool pathOccupied(const QString& path);

// Removes a file or a folder with its contents. Nothing there is success. Failures are
// logged and answered false; `error`, when given, receives the system's wording.
bool removeItemIfPresent(const QString& path, QString* error = nullptr);

// Opens a folder for listing without following a link at its own name (a folder swapped for
// a link is refused), so that the entries can be worked on relative to it (dirfd). None
// when it cannot be opened; the caller closes it with closedir.
DIR* openFolderListing(const QString& folder);

// Reads the descriptor to its end, resuming after interrupted calls. None on the first real
// failure (errno set) or, with a `limit` of 0 or more, once more than `limit` bytes arrive.
std::optional<QByteArray> readFully(int fd, qint64 limit = -1);

// Writes all `size` bytes to the descriptor, resuming after short writes and interrupted
// calls. False on the first real failure, with errno set.
bool writeFully(int fd, const char* data, qint64 size);

} // namespace qv
