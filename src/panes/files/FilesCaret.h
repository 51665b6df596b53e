#pragma once

#include "panes/files/FilesLineIndex.h"

#include <QStringView>

namespace qv {

// Where the editor's caret is, as the status strip shows it: 1-based line and column, the
// column counted in UTF-16 units (an emoji takes two), and the selection's length. Only a
// line feed starts a line; a lone carriage return does not.
struct FilesCaret {
    int line = 1;
    int column = 1;
    int selectionLength = 0;

    friend bool operator==(const FilesCaret&, const FilesCaret&) = default;

    // The caret of a selection: its start, clamped to the text.
    static FilesCaret of(QStringView text, qsizetype selectionStart, qsizetype selectionLength);
    // The same from the text's line index, without reading the text again.
    static FilesCaret of(const FilesLineIndex& lines, qsizetype textLength, qsizetype selectionStart,
                         qsizetype selectionLength);
};

} // namespace qv
