#pragma once

#include "panes/files/FilesIndent.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace qv {

// A UTF-16 range of the editor's text: a selection, or the characters an edit replaces.
struct FilesTextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    friend bool operator==(const FilesTextRange&, const FilesTextRange&) = default;
};

// One change the code editor makes on a key: `replaced` gives way to `replacement`, then
// `selection` is selected; without a selection the editor's own cursor keeps the place the
// text system moved it to. Applied as one undo step.
struct FilesCodeEdit {
    FilesTextRange replaced;
    QString replacement;
    std::optional<FilesTextRange> selection;

    friend bool operator==(const FilesCodeEdit&, const FilesCodeEdit&) = default;

    // The whole lines a selection touches, without the last line's break: none for a caret
    // or for a selection that stays inside one line (a selection up to the end of a last line
    // without a break included), so that Tab then acts at the caret.
    static std::optional<FilesTextRange> selectedLineBlock(QStringView text, FilesTextRange selection);

    // Tab: an indent unit at the caret (in place of a selection inside one line), or one
    // more unit before every non-empty line of the block, which stays selected. None when
    // nothing would change.
    static std::optional<FilesCodeEdit> indent(QStringView text, FilesTextRange selection, FilesIndent unit);
    // Shift-Tab: one tab, or up to one unit's worth of spaces (4 for tabs), off the front of
    // every line of the block, or of the caret's line. None when no line starts with either.
    static std::optional<FilesCodeEdit> outdent(QStringView text, FilesTextRange selection, FilesIndent unit);
    // Return: a line break and the current line's leading white space, one unit deeper when
    // the text before the caret ends in an opening bracket or a colon.
    static FilesCodeEdit newline(QStringView text, FilesTextRange selection, FilesIndent unit);
};

} // namespace qv
