#include "panes/files/FilesCodeEditing.h"

#include <QTextCursor>
#include <QTextDocument>

namespace qv {

std::optional<FilesCodeEdit> FilesCodeEditing::editFor(Key key, const QTextDocument& document,
                                                       FilesTextRange selection, FilesIndent indent)
{
    const QString current = text(document);
    switch (key) {
    case Key::tab: return FilesCodeEdit::indent(current, selection, indent);
    case Key::backtab: return FilesCodeEdit::outdent(current, selection, indent);
    case Key::newline: return FilesCodeEdit::newline(current, selection, indent);
    }
    return std::nullopt;
}

void FilesCodeEditing::apply(QTextDocument& document, const FilesCodeEdit& edit)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(int(edit.replaced.location));
    cursor.setPosition(int(edit.replaced.end()), QTextCursor::KeepAnchor);
    if (edit.replacement.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(edit.replacement);
    cursor.endEditBlock();
}

QString FilesCodeEditing::text(const QTextDocument& document)
{
    QString raw = document.toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

} // namespace qv
