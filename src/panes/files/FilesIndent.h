#pragma once

#include "panes/files/FilesLanguage.h"

#include <QString>

namespace qv {

// The indentation unit the editor uses: one tab, or a run of `width` spaces (at least one).
struct FilesIndent {
    enum class Kind { spaces, tabs };
    Kind kind = Kind::spaces;
    int width = 4; // meaningful for spaces only

    static FilesIndent spaces(int width) { return {Kind::spaces, width}; }
    static FilesIndent tabs() { return {Kind::tabs, 0}; }

    friend bool operator==(const FilesIndent& a, const FilesIndent& b)
    {
        return a.kind == b.kind && (a.kind == Kind::tabs || a.width == b.width);
    }

    QString unit() const;

    static FilesIndent defaultFor(FilesLanguage language);
    // Inferred from the leading white space of the first `lineBudget` non-empty lines; the
    // language's default when no line is indented by two spaces or more.
    static FilesIndent detect(QStringView text, FilesLanguage language, int lineBudget);
};

} // namespace qv
