#pragma once

#include "panes/files/FilesCodeEdit.h"

#include <QString>

#include <optional>

class QTextDocument;

namespace qv {

// The code editor's keys applied to its real text document: each edit goes through one
// QTextCursor inside one edit block, so it is one undo step, and the editor's own cursor is
// carried along by the document.
struct FilesCodeEditing {
    enum class Key { tab, backtab, newline };

    // The edit a key makes on the document's text at a selection; none when it changes
    // nothing (an outdent with nothing to take away).
    static std::optional<FilesCodeEdit> editFor(Key key, const QTextDocument& document, FilesTextRange selection,
                                                FilesIndent indent);
    static void apply(QTextDocument& document, const FilesCodeEdit& edit);

    // The document's text with a line feed between blocks and every other character as it
    // was put in (the document's own plain-text view turns no-break spaces into spaces).
    static QString text(const QTextDocument& document);
};

} // namespace qv
