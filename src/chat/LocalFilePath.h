#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace qv::LocalFilePath {

// The path rules of attachments. Standardising makes a path absolute (against the working
// directory of the process) and removes ".", ".." (lexically, like a shell's "cd -L"),
// repeated separators and a trailing separator; it never looks at the disk. Resolving
// also follows symbolic links, as far as the path exists.

QString standardized(const QString& path);
// Symbolic links resolved with realpath(3), then standardised; a path that cannot be
// resolved is only standardised.
QString resolved(const QString& path);
// Any UTF-16 unit below U+0020 or equal to U+007F (NUL included).
bool hasControlCharacter(const QString& path);
// The local path of a file URL (scheme "file", no host but "localhost"), percent
// decoding applied but not standardised; none for anything else.
std::optional<QString> fromURL(const QUrl& url);
// The last path component of the URL as given, trailing separators ignored; may be empty.
QString lastComponent(const QUrl& url);

} // namespace qv::LocalFilePath
