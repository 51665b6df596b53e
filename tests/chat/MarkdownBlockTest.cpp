// The Markdown block parser: every block kind, what falls through to paragraph text, flat
// lists, fences that run to the end, media lifted out of paragraphs and lists, and CR LF
// text parsing like LF text.
#include "chat/MarkdownBlock.h"

#include "../../fuzz/chat/MarkdownStreamCheck.h"

#include "app/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qv {

inline void PrintTo(const MarkdownBlock& block, std::ostream* os)
{
    *os << rawValue(block.kind).toStdString();
    if (block.kind == MarkdownBlock::Kind::heading)
        *os << block.level;
    if (block.kind == MarkdownBlock::Kind::list)
        *os << (block.ordered ? "(ordered)" : "") << "[\"" << block.items.join(QStringLiteral("\", \"")).toStdString()
            << "\"]";
    if (block.language)
        *os << '<' << block.language->toStdString() << '>';
    if (block.media)
        *os << '(' << block.media->url.toString().toStdString() << ')';
    if (!block.text.isEmpty())
        *os << " \"" << block.text.toStdString() << '"';
}

} // namespace qv

using namespace qv;

namespace {

using B = MarkdownBlock;

B para(const char* t) { return B::paragraph(QString::fromUtf8(t)); }
B heading(int level, const char* t) { return B::heading(level, QString::fromUtf8(t)); }
B list(bool ordered, QStringList items) { return B::list(ordered, std::move(items)); }
B code(std::optional<QString> language, const char* t) { return B::code(std::move(language), QString::fromUtf8(t)); }
B quote(const char* t) { return B::quote(QString::fromUtf8(t)); }
B image(const char* path) { return B::mediaBlock(ChatMediaRef{QUrl::fromLocalFile(QString::fromUtf8(path)), ChatMediaKind::image, QUrl::fromLocalFile(QString::fromUtf8(path)).fileName()}); }

} // namespace

TEST(MarkdownBlock, ParsesEveryBlockKind)
{
    const QString lang = QStringLiteral("swift");
    const struct {
        const char* name;
        const char* text;
        QList<B> blocks;
    } cases[] = {
        {"empty", "", {}},
        {"blank lines only", "\n  \n\t\n", {}},
        {"soft breaks join with one space", "  first line\n   second line  ", {para("first line second line")}},
        {"heading then paragraph", "# Title\nbody", {heading(1, "Title"), para("body")}},
        {"six hashes", "######   Deep  ", {heading(6, "Deep")}},
        {"seven hashes are text", "####### Too deep", {para("####### Too deep")}},
        {"hashes alone, glued or tabbed are text", "#\n#tag\n#\tTab", {para("# #tag #\tTab")}},
        {"unordered then ordered lists", "- a\n* b\n1. c\n22) d", {list(false, {"a", "b"}), list(true, {"c", "d"})}},
        {"continuation and nested items stay flat", "- a\n  more\n  - b", {list(false, {"a more", "b"})}},
        {"a blank line splits lists", "- a\n\n- b", {list(false, {"a"}), list(false, {"b"})}},
        {"paragraph then list", "text\n- item", {para("text"), list(false, {"item"})}},
        {"list item takes the plain line after it", "- item\ntext", {list(false, {"item text"})}},
        {"four digits or a bare number are text", "1234. no\n12.", {para("1234. no 12.")}},
        {"other numerals count", "\u0663. arabic-indic", {list(true, {"arabic-indic"})}},
        {"each quote line is a block", "> one\n> two\n>\n>glued", {quote("one"), quote("two"), quote(""), para(">glued")}},
        {"rules", "---\n***\ntext\n---\n----\n___\n- - -", {B::rule(), B::rule(), para("text"), B::rule(), para("---- ___"), list(false, {"- -"})}},
        {"fence keeps indentation and inner blank lines", "```swift\n    let x = 1\n\n```",
         {code(lang, "    let x = 1\n")}},
        {"unterminated fence runs to the end", "```\na\n# not a heading", {code(std::nullopt, "a\n# not a heading")}},
        {"a fence as the last line is an empty block", "text\n``` swift ", {para("text"), code(lang, "")}},
        {"fences do not nest", "````md\n```inner\nafter", {code(QStringLiteral("`md"), ""), para("after")}},
        {"a fence flushes a pending list", "- a\n```\nx\n```", {list(false, {"a"}), code(std::nullopt, "x")}},
        {"language keeps inner spaces", "```objective c\n```", {code(QStringLiteral("objective c"), "")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(B::parse(QString::fromUtf8(c.text)), c.blocks) << c.name;
}

TEST(MarkdownBlock, LiftsMediaOutOfParagraphsAndLists)
{
    const struct {
        const char* name;
        const char* text;
        QList<B> blocks;
    } cases[] = {
        {"paragraph around a path", "Here it is:\n/tmp/a.png\nenjoy", {para("Here it is:"), image("/tmp/a.png"), para("enjoy")}},
        {"media items follow the list", "- first\n- /tmp/a.png\n- last", {list(false, {"first", "last"}), image("/tmp/a.png")}},
        {"a list of media only", "1. /tmp/a.png\n2. /tmp/b.png", {image("/tmp/a.png"), image("/tmp/b.png")}},
        {"an item with words stays", "- see /tmp/a.png", {list(false, {"see /tmp/a.png"})}},
        {"a path in code stays code", "```\n/tmp/a.png\n```", {code(std::nullopt, "/tmp/a.png")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(B::parse(QString::fromUtf8(c.text)), c.blocks) << c.name;
}

TEST(MarkdownBlock, CarriageReturnLineEndsParseLikeLineFeeds)
{
    const QString lf = QStringLiteral("# Title\n- a\n- b\n\n```py\nx = 1\n```\n> quoted\n---\ntext /tmp/a.png\n");
    QString crlf = lf;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    EXPECT_EQ(B::parse(crlf), B::parse(lf));
    // Only the line end goes: a carriage return inside a line is kept.
    EXPECT_EQ(B::parse(QStringLiteral("a\rb\r")), (QList<B>{B::paragraph(QStringLiteral("a\rb"))}));
}

namespace {

// Answers as agents write them: prose with emoji and mixed scripts, a table, nested lists,
// fences opened with and without a language (one never closed), quotes, rules, media, CR LF
// line ends in one of them, and one that is mostly a 10,000-line code block.
QStringList realAnswers()
{
    const QString prose = QStringLiteral(
        "## Plan 🚀\n\nI read `src/chat/ChatStore.cpp` and the tests. Ünïcødé, 日本語, مرحبا and 👨‍👩‍👧 🇫🇷 e\u0301 stay whole;\n"
        "a soft break joins lines.\n\n"
        "| file | change |\n|------|--------|\n| a.cpp | **rename** |\n| b.cpp | drop `x` |\n\n"
        "1. First step\n   - nested item\n     continued\n   - another *nested* one\n2) Second step\n\n"
        "- bullet with ![shot](/tmp/shot.png)\n- /tmp/media/clip.mp4\n\n"
        "```cpp\nint main() {\n    return 0;   \n\n}\n```\n"
        "> quoted line\n>\n> another\n---\n***\n# Done\n"
        "````\nfour backticks open\n```python closes it\nafter the fence\n\n"
        "```sh\nls -la\n  indented\n");
    QString crlf = prose;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QString longCode = QStringLiteral("Here is the whole file:\n\n```cpp\n");
    for (int line = 0; line < 10'000; ++line)
        longCode += QStringLiteral("    value_%1 = compute(%1); // 🙂 line\n").arg(line);
    longCode += QStringLiteral("```\n\nAnd a closing paragraph with a [link](https://example.com/a).\n");
    return {prose, crlf, longCode, prose.repeated(20)};
}

} // namespace

TEST(MarkdownStreamParser, StreamedAnswersParseExactlyAsWholeTexts)
{
    // Random cuts of each answer, from a few characters at a time to 2 KB deltas, with a retry
    // or an edit now and then: every step equals the full parse of its text. Each step is
    // checked against a full parse, so the longer answers take the larger deltas.
    const QStringList answers = realAnswers();
    const struct {
        int answer;
        qsizetype largestDelta;
        int seeds;
    } runs[] = {{0, 3, 8}, {0, 40, 8}, {1, 3, 8}, {1, 40, 8}, {3, 3, 2}, {3, 40, 4}, {3, 2048, 4}, {2, 2048, 2}, {2, 16384, 2}};
    for (const auto& run : runs) {
        for (int seed = 1; seed <= run.seeds; ++seed) {
            const std::string fault = qvcheck::streamedParseFault(
                qvcheck::streamedTexts(answers[run.answer], std::uint64_t(seed) * 7919 + run.answer, run.largestDelta, seed % 2 ? 0 : 9));
            EXPECT_EQ(fault, "") << "answer " << run.answer << ", deltas up to " << run.largestDelta << ", seed " << seed;
        }
    }
}

TEST(MarkdownStreamParser, ReadsOnlyTheOpenTailAgainAsTheTextGrows)
{
    MarkdownStreamParser parser;
    parser.parse(QStringLiteral("# Title\n\nFirst paragraph.\n\n- item\n- item two"));
    ASSERT_EQ(parser.blocks().size(), 3);
    // The list is still open: parsing resumes at its last line, and the heading and paragraph
    // before it are kept.
    parser.parse(QStringLiteral("# Title\n\nFirst paragraph.\n\n- item\n- item two grows"));
    EXPECT_EQ(parser.firstChangedBlock(), 2);
    EXPECT_EQ(parser.resumedAt(), QStringLiteral("# Title\n\nFirst paragraph.\n\n- item\n").size());

    // Inside a long open fence only the new lines are read, whatever the fence holds.
    MarkdownStreamParser fence;
    QString text = QStringLiteral("Intro\n\n```\n") + QStringLiteral("code line\n").repeated(5000);
    fence.parse(text);
    const qsizetype before = text.size();
    text += QStringLiteral("one more line\n");
    fence.parse(text);
    EXPECT_EQ(fence.resumedAt(), before);
    EXPECT_EQ(fence.firstChangedBlock(), 1);
    EXPECT_EQ(fence.blocks().back().text.count(u'\n'), 5001);

    // A text that changed before its end goes back to the last line end where nothing was
    // pending within the part both share; an unchanged text changes nothing.
    parser.parse(QStringLiteral("# Title\n\nFirst paragraph, edited.\n"));
    EXPECT_EQ(parser.resumedAt(), QStringLiteral("# Title\n\n").size());
    EXPECT_EQ(parser.firstChangedBlock(), 1);
    parser.parse(QStringLiteral("# Title\n\nFirst paragraph, edited.\n"));
    EXPECT_EQ(parser.firstChangedBlock(), parser.blocks().size());
}
