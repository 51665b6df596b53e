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

    // The text document breaks a block at U+2029 and at U+FDD0 and U+FDD1 (its frame marks),
    // so a file holding them would come back with line feeds there. In the document each
    // stands as a noncharacter the text does not hold (U+FDD2 on), one unit for one, so
    // offsets stay the same. `editorText` picks those stand-ins for `text`, keeps them with
    // the document and answers the text to put into it.
    static QString editorText(QTextDocument& document, const QString& text);

    // The document's text with a line feed between blocks and every other character as it
    // was put in (the document's own plain-text view turns no-break spaces into spaces), the
    // stand-ins turned back into what they stand for.
    static QString text(const QTextDocument& document);
};

} // namespace qv
