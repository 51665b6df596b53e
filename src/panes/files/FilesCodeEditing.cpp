#include "panes/files/FilesCodeEditing.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>
#include <iterator>

namespace qv {

namespace {

// The characters the text document takes as breaks, in the order of their stand-ins.
constexpr char16_t kBreaking[] = {u'\u2029', u'\uFDD0', u'\uFDD1'};
const char* const kStandInsProperty = "qvFilesStandIns";

QString standInsOf(const QTextDocument& document)
{
    return document.property(kStandInsProperty).toString();
}

// `from[i]` becomes `to[i]` throughout; both of the same length.
QString swapped(QString text, QStringView from, QStringView to)
{
    for (qsizetype i = 0; i < from.size() && i < to.size(); ++i)
        text.replace(from[i], to[i]);
    return text;
}

QStringView breaking()
{
    return QStringView(kBreaking, std::size(kBreaking));
}

} // namespace

QString FilesCodeEditing::editorText(QTextDocument& document, const QString& text)
{
    QString standIns;
    if (std::any_of(std::begin(kBreaking), std::end(kBreaking), [&](char16_t c) { return text.contains(QChar(c)); })) {
        // Noncharacters from U+FDD2 on, none of which the text holds already.
        for (char16_t candidate = u'\uFDD2'; candidate <= u'\uFDEF' && standIns.size() < breaking().size(); ++candidate)
            if (!text.contains(QChar(candidate)))
                standIns += QChar(candidate);
        if (standIns.size() < breaking().size())
            standIns.clear(); // a text that holds them all keeps the document's own breaks
    }
    document.setProperty(kStandInsProperty, standIns);
    return standIns.isEmpty() ? text : swapped(text, breaking(), standIns);
}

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
        cursor.insertText(swapped(edit.replacement, breaking(), standInsOf(document)));
    cursor.endEditBlock();
}

QString FilesCodeEditing::text(const QTextDocument& document)
{
    QString raw = document.toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    const QString standIns = standInsOf(document);
    return standIns.isEmpty() ? raw : swapped(std::move(raw), standIns, breaking());
}

} // namespace qv
