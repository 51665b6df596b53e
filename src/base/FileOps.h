#pragma once

#include <QString>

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

// Writes all `size` bytes to the descriptor, resuming after short writes and interrupted
// calls. False on the first real failure, with errno set.
bool writeFully(int fd, const char* data, qint64 size);

} // namespace qv
