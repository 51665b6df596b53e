#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace qv {

// The file manager and clipboard services behind the path rows of context menus.
namespace FileReveal {

// Asks the desktop's file manager (org.freedesktop.FileManager1.ShowItems) to show the
// item selected, asynchronously; when no file manager answers, or the call fails, opens the
// item's folder instead. The path is used as it is (no tilde expansion). Nothing without a path.
void showInFiles(const std::optional<QString>& path);
// The URI the file manager is given: the path percent-encoded as a file URI.
QString fileUri(const QString& path);
// The folder opened when the file manager does not answer.
QUrl parentFolder(const QString& path);
// Puts the path on the clipboard as plain text. Nothing without a path.
void copyPath(const std::optional<QString>& path);

} // namespace FileReveal

} // namespace qv
