// The markdown view's model side: segments by position, rows left alone before the first
// changed block while an answer streams, the documents its text segments are drawn from
// (styles, lists, colours, and never any HTML), and the code block's copy confirmation on a
// hand-driven clock.
#include "chat/ChatMarkdownModel.h"
#include "chat/CodeCopyState.h"
#include "ui/kit/Formatting.h"

#include "app/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

using namespace qv;

QStringList kinds(const ChatMarkdownModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row).data(ChatMarkdownModel::KindRole).toString();
    return out;
}

QList<quint64> revisions(const ChatMarkdownModel& model)
{
    QList<quint64> out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row).data(ChatMarkdownModel::RevisionRole).toULongLong();
    return out;
}

// Every fragment of the document, with its format, in order.
QList<QTextFragment> fragments(const QTextDocument& document)
{
    QList<QTextFragment> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out << it.fragment();
    }
    // Text inside the quote's cell is reached through the frames as blocks too.
    return out;
}

const QTextFragment* fragmentWith(const QList<QTextFragment>& all, const QString& text)
{
    for (const QTextFragment& f : all) {
        if (f.text() == text)
            return &f;
    }
    return nullptr;
}

const QString kAnswer = QStringLiteral("Intro with **bold** and [a link](https://example.com)\n"
                                       "# Title\n"
                                       "3. third\n"
                                       "4. fourth\n"
                                       "```cpp\nint x;\n```\n"
                                       "After <img src=x onerror=\"alert(1)\"> <script>bad()</script> code\n\n"
                                       "![Chart](https://example.com/chart.png)\n\n"
                                       "> quoted\n"
                                       "---\n");

TEST(ChatMarkdownModel, CutsAnswersIntoTextCodeAndMediaSegmentsByPosition)
{
    ChatMarkdownModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setText(kAnswer);
    EXPECT_EQ(kinds(model), (QStringList{"text", "code", "text", "media", "text"}));
    EXPECT_EQ(model.index(1).data(ChatMarkdownModel::LanguageRole), QStringLiteral("cpp"));
    EXPECT_EQ(model.index(1).data(ChatMarkdownModel::CodeRole), QStringLiteral("int x;"));
    EXPECT_EQ(model.index(3).data(ChatMarkdownModel::MediaKindRole), QStringLiteral("image"));
    EXPECT_EQ(model.index(3).data(ChatMarkdownModel::MediaTitleRole), QStringLiteral("Chart"));
    EXPECT_EQ(model.index(3).data(ChatMarkdownModel::AccessibleTextRole), QStringLiteral("Image Chart"));
    EXPECT_TRUE(model.index(3).data(ChatMarkdownModel::MediaRemoteRole).toBool());

    model.setText(QStringLiteral("```\n```"));
    EXPECT_EQ(model.index(0).data(ChatMarkdownModel::LanguageRole), QStringLiteral("code"));
    model.setText(QString());
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ChatMarkdownModel, StreamingRebuildsOnlyFromTheFirstChangedBlock)
{
    ChatMarkdownModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    const QString head = QStringLiteral("First paragraph.\n\n```sh\nls\n```\n\nGrowing");
    model.setText(head);
    const QList<quint64> before = revisions(model);
    ASSERT_EQ(before.size(), 3);

    // Characters arrive one by one in the last paragraph: the text and code rows ahead of it
    // are never touched.
    QString text = head;
    for (QChar c : QStringLiteral(" answer, still coming")) {
        text += c;
        model.setText(text);
        const QList<quint64> now = revisions(model);
        ASSERT_EQ(now.size(), 3);
        EXPECT_EQ(now[0], before[0]);
        EXPECT_EQ(now[1], before[1]);
    }
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal[0].value<QModelIndex>().row(), 2);
        EXPECT_EQ(signal[1].value<QModelIndex>().row(), 2);
    }

    // A new block opens a new segment; earlier rows keep their identity.
    model.setText(text + QStringLiteral("\n```py\nprint()"));
    EXPECT_EQ(kinds(model), (QStringList{"text", "code", "text", "code"}));
    EXPECT_EQ(revisions(model)[0], before[0]);
    EXPECT_EQ(revisions(model)[1], before[1]);

    // The same text again changes nothing.
    changed.clear();
    model.setText(model.text());
    EXPECT_TRUE(changed.isEmpty());

    // A shorter answer (a retry) drops the rows past its end.
    model.setText(QStringLiteral("First paragraph."));
    EXPECT_EQ(kinds(model), QStringList{"text"});
    EXPECT_EQ(revisions(model)[0], before[0]);
    EXPECT_TRUE(resets.isEmpty());
}

TEST(ChatMarkdownDocument, DrawsStylesListsAndColoursAndNeverInterpretsHTML)
{
    ChatMarkdownModel model;
    model.setPrimaryColor(QColor(QStringLiteral("#101010")));
    model.setSecondaryColor(QColor(QStringLiteral("#707070")));
    model.setLinkColor(QColor(QStringLiteral("#0050ff")));
    model.setTextColor(QColor(QStringLiteral("#aa0000")));
    model.setText(kAnswer);

    const auto first = model.buildDocument(0);
    const QList<QTextFragment> all = fragments(*first);
    const QTextFragment* bold = fragmentWith(all, QStringLiteral("bold"));
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(bold->charFormat().foreground().color(), QColor(QStringLiteral("#aa0000")));
    const QTextFragment* link = fragmentWith(all, QStringLiteral("a link"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->charFormat().isAnchor());
    EXPECT_EQ(link->charFormat().anchorHref(), QStringLiteral("https://example.com"));
    // Headings keep the primary colour when the body takes another.
    const QTextFragment* title = fragmentWith(all, QStringLiteral("Title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->charFormat().foreground().color(), QColor(QStringLiteral("#101010")));
    EXPECT_GT(title->charFormat().font().pointSizeF(), bold->charFormat().font().pointSizeF());

    // The list is numbered from 1 whatever numbers the source wrote.
    QTextBlock item = first->begin();
    while (item.isValid() && item.text() != QStringLiteral("third"))
        item = item.next();
    ASSERT_TRUE(item.isValid());
    ASSERT_TRUE(item.textList());
    EXPECT_EQ(item.textList()->itemText(item), QStringLiteral("1."));
    EXPECT_EQ(item.textList()->itemText(item.next()), QStringLiteral("2."));
    EXPECT_FALSE(first->toPlainText().contains(QLatin1Char('#')));

    // Agent HTML stays text: no image is asked for, nothing but characters and styles.
    const auto html = model.buildDocument(2);
    EXPECT_EQ(html->toPlainText(), QStringLiteral("After <img src=x onerror=\"alert(1)\"> <script>bad()</script> code"));
    for (const QTextFragment& f : fragments(*html))
        EXPECT_FALSE(f.charFormat().isImageFormat());

    const auto quote = model.buildDocument(4);
    EXPECT_TRUE(quote->toPlainText().contains(QStringLiteral("quoted")));
    EXPECT_EQ(model.buildDocument(1)->toPlainText(), QString()); // a code row has no document
}

TEST(CodeCopyState, CopiesTheExactCodeAndConfirmsUntilTheLatestCopyIsOld)
{
    double now = 100;
    QStringList copies;
    CodeCopyState state([&now] { return now; }, [&copies](const QString& text) { copies << text; });
    QSignalSpy changed(&state, &CodeCopyState::copiedChanged);
    const QString code = QStringLiteral("  indented\n\n\tlast");

    state.copy(code);
    EXPECT_TRUE(state.copied());
    now = 101;
    state.copy(code);
    now = 102.1;
    state.settle();
    EXPECT_TRUE(state.copied()); // 1.1 s after the second copy
    now = 102.2;
    state.settle();
    EXPECT_FALSE(state.copied());
    EXPECT_EQ(copies, (QStringList{code, code}));
    EXPECT_EQ(changed.count(), 2);

    // The app's own clipboard gets the plain text only.
    CodeCopyState real;
    real.copy(code);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), code);
    EXPECT_FALSE(mime->hasHtml());
}

} // namespace

TEST(ChatMarkdownModel, BlocksOverTheLimitArePlainTextWithTheirSizeAndNoInlineParsing)
{
    // Just over the limit in UTF-8 (an emoji is four bytes in two UTF-16 units), or just at it.
    const QString emojiLog = QStringLiteral("🙂 *x*\n").repeated(ChatMarkdownModel::kLargeBlockBytes / 9 + 1);
    const QString atLimit = QString(ChatMarkdownModel::kLargeBlockBytes, u'a');
    const QString pasted = QStringLiteral("**not bold** ").repeated(ChatMarkdownModel::kLargeBlockBytes / 13 + 2).trimmed();
    const struct {
        const char* name;
        QString text;
        QStringList kinds;
        QString language;
        QString whole;
    } cases[] = {
        {"code over the limit", QStringLiteral("Intro\n\n```log\n") + emojiLog + QStringLiteral("```\nafter"),
         {"text", "large", "text"}, QStringLiteral("log"), emojiLog.chopped(1)},
        {"a pasted paragraph", QStringLiteral("# Log\n") + pasted, {"text", "large"}, QStringLiteral("text"), pasted},
        {"code at the limit stays code", QStringLiteral("```\n") + atLimit, {"code"}, QStringLiteral("code"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatMarkdownModel model;
        model.setText(c.text);
        ASSERT_EQ(kinds(model), c.kinds);
        const int row = int(c.kinds.contains(QStringLiteral("large")) ? c.kinds.indexOf(QStringLiteral("large")) : c.kinds.indexOf(QStringLiteral("code")));
        const QModelIndex index = model.index(row);
        EXPECT_EQ(index.data(ChatMarkdownModel::LanguageRole).toString(), c.language);
        if (c.whole.isEmpty()) {
            EXPECT_EQ(index.data(ChatMarkdownModel::SizeRole).toString(), QString());
            continue;
        }
        EXPECT_EQ(index.data(ChatMarkdownModel::CodeRole).toString(), c.whole);
        EXPECT_EQ(index.data(ChatMarkdownModel::SizeRole).toString(), byteCountText(c.whole.toUtf8().size()));
        // Drawing the rows never renders the large text's inline markup.
        for (int r = 0; r < model.rowCount(); ++r)
            model.buildDocument(r);
        EXPECT_FALSE(model.cache().holds(c.whole));
    }
}
