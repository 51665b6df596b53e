#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace qv {

// The highlighting language of a file, decided from its name and, failing that, from a
// "#!" line. `plain` means no highlighting.
enum class FilesLanguage {
    swift, cLike, go, rust, python, ruby, php, javascript, json, shell,
    yaml, toml, markdown, markup, css, sql, makefile, dockerfile, lua, plain
};

namespace filesLanguage {

inline constexpr FilesLanguage allCases[] = {
    FilesLanguage::swift, FilesLanguage::cLike, FilesLanguage::go, FilesLanguage::rust,
    FilesLanguage::python, FilesLanguage::ruby, FilesLanguage::php, FilesLanguage::javascript,
    FilesLanguage::json, FilesLanguage::shell, FilesLanguage::yaml, FilesLanguage::toml,
    FilesLanguage::markdown, FilesLanguage::markup, FilesLanguage::css, FilesLanguage::sql,
    FilesLanguage::makefile, FilesLanguage::dockerfile, FilesLanguage::lua, FilesLanguage::plain};

QString rawValue(FilesLanguage language);
std::optional<FilesLanguage> fromRaw(QStringView raw);
QString displayName(FilesLanguage language);

// Whole names first, then the extension, then the name without its extension, then a
// dot-file's name as an extension, and last the first line's interpreter.
FilesLanguage detect(const QString& fileName, QStringView firstLine);
std::optional<FilesLanguage> fromShebang(QStringView firstLine);

// The extension as the platform's path rules take it: the text after the last dot of the
// last component, none when that dot opens the name (".env") or ends it.
QString pathExtension(const QString& fileName);

} // namespace filesLanguage

inline size_t qHash(FilesLanguage l, size_t seed = 0) { return ::qHash(int(l), seed); }

} // namespace qv
