// Tab, Shift-Tab and Return applied to a real text document, each undone in one step.
//
// A case's text marks the selection with ‹ and › and a caret with |, before and after.

#include "panes/files/FilesCodeEditing.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct Marked {
    QString text;
    FilesTextRange selection;
};

Marked parse(const char* marked)
{
    QString text = QString::fromUtf8(marked);
    if (const qsizetype caret = text.indexOf(u'|'); caret >= 0) {
        text.remove(caret, 1);
        return {text, {caret, 0}};
    }
    const qsizetype open = text.indexOf(QChar(0x2039));
    text.remove(open, 1);
    const qsizetype close = text.indexOf(QChar(0x203A));
    text.remove(close, 1);
    return {text, {open, close - open}};
}

} // namespace

TEST(FilesCodeEditing, KeysEditTheDocumentAsOneUndoStep)
{
    using K = FilesCodeEditing::Key;
    struct Row {
        const char* name;
        K key;
        FilesIndent indent;
        const char* before;
        const char* after; // nullptr: the key changes nothing
    };
    const Row rows[] = {
        {"Tab at a caret, four spaces", K::tab, FilesIndent::spaces(4), "ab|c", "ab    |c"},
        {"Tab at a caret, tabs", K::tab, FilesIndent::tabs(), "ab|c", "ab\t|c"},
        {"Tab at a caret, zero spaces is one", K::tab, FilesIndent::spaces(0), "ab|c", "ab |c"},
        {"Tab over three lines with an empty middle", K::tab, FilesIndent::spaces(2), "‹a\n\nb›\n", "‹  a\n\n  b›\n"},
        {"Tab over a final line without a break", K::tab, FilesIndent::spaces(4), "x\n‹a\nb›", "x\n‹    a\n    b›"},
        {"Tab over lines ending after a break", K::tab, FilesIndent::tabs(), "‹a\nb\n›c", "‹\ta\n\tb›\nc"},
        {"Tab in a last line replaces the selection", K::tab, FilesIndent::spaces(2), "x\n‹ab›", "x\n  |"},
        {"Shift-Tab, two tabs", K::backtab, FilesIndent::spaces(4), "‹\t\ta\n\t\tb›", "‹\ta\n\tb›"},
        {"Shift-Tab, six spaces", K::backtab, FilesIndent::spaces(4), "‹      a\n      b›", "‹  a\n  b›"},
        {"Shift-Tab, two spaces at a caret", K::backtab, FilesIndent::spaces(4), "x\n  a|b", "x\na|b"},
        {"Shift-Tab, none", K::backtab, FilesIndent::spaces(4), "a|b\n  c", nullptr},
        {"Shift-Tab, spaces under tabs", K::backtab, FilesIndent::tabs(), "‹      a\n  b\nc›", "‹  a\nb\nc›"},
        {"Return after an opening brace", K::newline, FilesIndent::spaces(4), "  if x {|\n", "  if x {\n      |\n"},
        {"Return after a closing parenthesis", K::newline, FilesIndent::spaces(4), "  f(x)|", "  f(x)\n  |"},
        {"Return after a colon, tabs", K::newline, FilesIndent::tabs(), "\tdef f():|", "\tdef f():\n\t\t|"},
        {"Return inside the leading spaces", K::newline, FilesIndent::spaces(4), "  |  foo", "  \n  |  foo"},
        {"Return replaces the selection", K::newline, FilesIndent::spaces(2), "a‹bc›d", "a\n|d"},
    };
    for (const Row& row : rows) {
        const Marked before = parse(row.before);
        QTextDocument document;
        document.setPlainText(before.text);
        // Where the editor's own cursor would be: it follows the edit.
        QTextCursor editorCursor(&document);
        editorCursor.setPosition(int(before.selection.location));
        editorCursor.setPosition(int(before.selection.end()), QTextCursor::KeepAnchor);

        const auto edit = FilesCodeEditing::editFor(row.key, document, before.selection, row.indent);
        if (!row.after) {
            EXPECT_FALSE(edit) << row.name;
            continue;
        }
        ASSERT_TRUE(edit) << row.name;
        FilesCodeEditing::apply(document, *edit);
        const Marked after = parse(row.after);
        EXPECT_EQ(FilesCodeEditing::text(document), after.text) << row.name;
        const FilesTextRange selected = edit->selection.value_or(
            FilesTextRange{editorCursor.selectionStart(), editorCursor.selectionEnd() - editorCursor.selectionStart()});
        EXPECT_EQ(selected, after.selection) << row.name;

        EXPECT_TRUE(document.isUndoAvailable()) << row.name;
        document.undo();
        EXPECT_EQ(FilesCodeEditing::text(document), before.text) << row.name << ": one undo restores it";
        EXPECT_FALSE(document.isUndoAvailable()) << row.name << ": the edit was a single step";
    }
}

// The binding reads the document back without the plain-text view's changes, so a file's
// no-break spaces and tabs survive an edit.
TEST(FilesCodeEditing, DocumentTextReadsBackWhatWentIn)
{
    const QString texts[] = {QString(), QStringLiteral("\n"), QStringLiteral("a\u00A0b\n\tc\n"),
                             QStringLiteral("x\U0001F600\n\n")};
    for (const QString& text : texts) {
        QTextDocument document;
        document.setPlainText(text);
        EXPECT_EQ(FilesCodeEditing::text(document), text);
    }
}
