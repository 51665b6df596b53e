// The Markdown block parser: every block kind, what falls through to paragraph text, flat
// lists, fences that run to the end, media lifted out of paragraphs and lists, and CR LF
// text parsing like LF text.
#include "chat/MarkdownBlock.h"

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
