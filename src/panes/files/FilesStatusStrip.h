#pragma once

#include "panes/files/FilesCaret.h"

#include <QString>

namespace qv {

struct FilesDocument;

// The texts of the status strip under a files pane's editor.
struct FilesStatusStrip {
    // "Ln 12, Col 5", with " (42)" when 42 units are selected.
    static QString caretLabel(const FilesCaret& caret);
    // The language tooltip: "Python · 4 spaces · UTF-8 · LF".
    static QString documentSummary(const FilesDocument& document);
};

} // namespace qv
