// What the code editor computes from text alone: the caret and its label, the language
// tooltip, the line index the gutter numbers by, and find with wrap-around.

#include "panes/files/FilesCaret.h"
#include "panes/files/FilesDocument.h"
#include "panes/files/FilesFindModel.h"
#include "panes/files/FilesLineIndex.h"
#include "panes/files/FilesStatusStrip.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace qv;

// Offsets count from 0 while lines and columns count from 1, so a column is the offset minus the
// start of its line, plus 1.
TEST(FilesCaret, LineAndColumnInUtf16UnitsWithOnlyLineFeedsStartingLines)
{
    struct Row {
        const char* name;
        QString text;
        qsizetype start;
        qsizetype length;
        const char* label;
    };
    // In the emoji row the second line starts at 2 and the emoji takes units 2 and 3, so offset 4
    // is column 4 - 2 + 1 = 3. In the last row 99 is cut to the text's length of 4, and with the
    // line starting at 3 that gives column 2.
    const Row rows[] = {
        {"start", QStringLiteral("abc\ndef"), 0, 0, "Ln 1, Col 1"},
        {"five selected", QStringLiteral("abcdefgh"), 0, 5, "Ln 1, Col 1 (5)"},
        {"after a line feed", QStringLiteral("abc\ndef"), 4, 0, "Ln 2, Col 1"},
        {"after an emoji", QStringLiteral("x\n\U0001F600y"), 4, 0, "Ln 2, Col 3"},
        {"a lone CR starts no line", QStringLiteral("ab\rcd"), 4, 0, "Ln 1, Col 5"},
        {"fourth character of the third line", QStringLiteral("a\nb\nabcdef"), 8, 0, "Ln 3, Col 5"},
        {"past the end is clamped", QStringLiteral("ab\nc"), 99, 0, "Ln 2, Col 2"},
    };
    for (const Row& row : rows) {
        const FilesCaret caret = FilesCaret::of(row.text, row.start, row.length);
        EXPECT_EQ(FilesStatusStrip::caretLabel(caret), QString::fromUtf8(row.label)) << row.name;
        // The editor reads it from its line index; both ways agree.
        EXPECT_EQ(FilesCaret::of(FilesLineIndex(row.text), row.text.size(), row.start, row.length), caret) << row.name;
    }
}

TEST(FilesStatusStrip, DocumentSummaryNamesLanguageIndentEncodingAndLineEnding)
{
    struct Row {
        FilesLanguage language;
        FilesIndent indent;
        FilesTextForm form;
        const char* summary;
    };
    using E = FilesTextForm::Encoding;
    using L = FilesTextForm::LineEnding;
    // Two rows fix edge cases: an indent of 0 spaces is shown as 1, and a default-constructed form
    // reads as UTF-8 with LF.
    const Row rows[] = {
        {FilesLanguage::python, FilesIndent::spaces(4), {E::utf8, L::lf}, "Python · 4 spaces · UTF-8 · LF"},
        {FilesLanguage::cLike, FilesIndent::spaces(2), {E::utf8BOM, L::crlf}, "C-family · 2 spaces · UTF-8 BOM · CRLF"},
        {FilesLanguage::go, FilesIndent::tabs(), {E::utf16LE, L::cr}, "Go · Tabs · UTF-16 LE · CR"},
        {FilesLanguage::plain, FilesIndent::spaces(0), {E::utf16BE, L::lf}, "Plain Text · 1 spaces · UTF-16 BE · LF"},
        {FilesLanguage::json, FilesIndent::spaces(1), {}, "JSON · 1 spaces · UTF-8 · LF"},
    };
    for (const Row& row : rows) {
        FilesDocument document;
        document.language = row.language;
        document.indent = row.indent;
        document.form = row.form;
        EXPECT_EQ(FilesStatusStrip::documentSummary(document), QString::fromUtf8(row.summary));
    }
}

TEST(FilesLineIndex, StartsAfterEveryLineFeedAndFindsTheLineOfAnOffset)
{
    // An empty text still has one line, so a caret at offset 0 has a line to be on.
    const FilesLineIndex empty(u"");
    EXPECT_EQ(empty.lineCount(), 1);
    EXPECT_EQ(empty.lineOf(0), 1);

    const QString text = QStringLiteral("ab\n\ncd\n");
    const FilesLineIndex index(text);
    // The line feeds sit at 2, 3 and 6, and each start is one past its line feed. The final one
    // therefore opens a fourth, empty line at 7, which equals the text's length.
    EXPECT_EQ(index.starts(), (std::vector<qsizetype>{0, 3, 4, 7}));
    const std::pair<qsizetype, qsizetype> offsets[] = {{0, 1}, {2, 1}, {3, 2}, {4, 3}, {6, 3}, {7, 4}};
    for (const auto& [offset, line] : offsets)
        EXPECT_EQ(index.lineOf(offset), line) << offset;
    EXPECT_EQ(index.startOf(3), 4);
    EXPECT_EQ(index.nextStartOf(3, text.size()), 7);
    // The last line has no following start, so the text's length passed in is returned in its
    // place.
    EXPECT_EQ(index.nextStartOf(4, text.size()), text.size());
}

TEST(FilesFind, StepsThroughMatchesIgnoringCaseAndWrapsBothWays)
{
    // The matches begin at 0, 11 and 23, and the text is 28 units long.
    const QString text = QStringLiteral("Alpha beta ALPHA gamma alpha");
    struct Row {
        const char* name;
        bool forward;
        qsizetype from;
        std::optional<qsizetype> at;
    };
    // A forward search accepts a match that starts exactly at the given offset, as 0 gives 0. A
    // backward search does not: from 11 it skips the match at 11 and returns 0. With nothing left
    // in its direction, each goes round to the far end.
    const Row rows[] = {
        {"first from the top", true, 0, 0},
        {"after the first", true, 1, 11},
        {"past the last wraps to the top", true, 24, 0},
        {"before the end", false, text.size(), 23},
        {"before the second", false, 11, 0},
        {"before the first wraps to the end", false, 0, 23},
    };
    for (const Row& row : rows) {
        const auto match = row.forward ? FilesFindModel::findForward(text, u"alpha", row.from)
                                       : FilesFindModel::findBackward(text, u"alpha", row.from);
        // ASSERT, not EXPECT, because the next lines dereference the match.
        ASSERT_TRUE(match) << row.name;
        EXPECT_EQ(match->location, *row.at) << row.name;
        EXPECT_EQ(match->length, 5) << row.name;
    }
    // Wrapping stops after the whole text has been covered, so an absent word gives no match, and
    // neither does an empty query.
    EXPECT_FALSE(FilesFindModel::findForward(text, u"delta", 0));
    EXPECT_FALSE(FilesFindModel::findBackward(text, u"delta", 10));
    EXPECT_FALSE(FilesFindModel::findForward(text, u"", 0));
}

TEST(FilesFind, ModelSelectsFromTheSelectionCountsMatchesAndTakesTheSelectionAsQuery)
{
    FilesFindModel find;
    QSignalSpy found(&find, &FilesFindModel::matchFound);
    find.setText(QStringLiteral("one two one two one"));
    // Location 4 and length 3. In this text "one" starts at 0, 8 and 16, and "two" at 4 and 12.
    find.setSelection({4, 3}); // "two"
    find.useSelection();
    EXPECT_EQ(find.query(), QStringLiteral("two"));
    EXPECT_EQ(find.matchCount(), 0) << "counted only while the bar is shown";
    EXPECT_TRUE(found.isEmpty()) << "taking the selection selects nothing while the bar is hidden";

    find.show();
    EXPECT_EQ(find.matchCount(), 2);
    // The search goes on from the current selection, so the "two" at 4 is passed over for the one
    // at 12. No setSelection call comes between the steps below: the model itself takes each match
    // as the place to continue from.
    ASSERT_TRUE(find.next());
    EXPECT_EQ(found.last().at(0).value<qsizetype>(), 12);
    ASSERT_TRUE(find.next());
    EXPECT_EQ(found.last().at(0).value<qsizetype>(), 4) << "wrapped to the top";
    ASSERT_TRUE(find.previous());
    EXPECT_EQ(found.last().at(0).value<qsizetype>(), 12) << "wrapped to the end";

    // Typing a query finds its first match from where the selection starts.
    find.setQuery(QStringLiteral("ONE"));
    EXPECT_EQ(found.last().at(0).value<qsizetype>(), 16);
    EXPECT_EQ(find.matchCount(), 3);
    find.setQuery(QStringLiteral("three"));
    EXPECT_EQ(find.matchCount(), 0);
    EXPECT_FALSE(find.next());
}
