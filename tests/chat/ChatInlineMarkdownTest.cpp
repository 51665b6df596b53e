// Inline rendering of answer text: the five styles, what stays plain text (HTML, entities
// that are not characters, block syntax at the start), images as their alt text, and the
// render cache's reuse and pruning while an answer grows.
#include "chat/ChatInlineMarkdown.h"
#include "chat/MarkdownRenderCache.h"

#include "app/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace qv {

inline void PrintTo(const InlineRun& run, std::ostream* os)
{
    *os << '"' << run.text.toStdString() << "\"/" << int(run.styles);
    if (!run.link.isEmpty())
        *os << "->" << run.link.toStdString();
}

} // namespace qv

namespace {

using namespace qv;

InlineRun plain(const char* text)
{
    return InlineRun{QString::fromUtf8(text), 0, {}};
}
InlineRun styled(const char* text, quint8 styles)
{
    return InlineRun{QString::fromUtf8(text), styles, {}};
}
InlineRun link(const char* text, const char* href, quint8 styles = 0)
{
    return InlineRun{QString::fromUtf8(text), styles, QString::fromUtf8(href)};
}

struct InlineCase {
    const char* name;
    const char* source;
    QList<InlineRun> runs;
};

TEST(ChatInlineMarkdown, RendersOnlyTheFiveStylesAndKeepsEverythingElsePlain)
{
    const QList<InlineCase> cases = {
        {"emphasis", "a *b* c", {plain("a "), styled("b", inlineEmphasis), plain(" c")}},
        {"strong", "**bold**", {styled("bold", inlineStrong)}},
        {"code span", "run `ls -la` now", {plain("run "), styled("ls -la", inlineCode), plain(" now")}},
        {"strikethrough", "~~gone~~ left", {styled("gone", inlineStrikethrough), plain(" left")}},
        {"link", "see [docs](https://example.com/a?b=1&amp;c)",
         {plain("see "), link("docs", "https://example.com/a?b=1&c")}},
        {"nesting", "***both*** and **a _b_**",
         {styled("both", inlineEmphasis | inlineStrong), plain(" and "), styled("a ", inlineStrong),
          styled("b", inlineStrong | inlineEmphasis)}},
        {"emphasis inside emphasis", "*a _b_ c*", {styled("a b c", inlineEmphasis)}},
        {"styled link text", "[**x**](https://e.org)", {link("x", "https://e.org", inlineStrong)}},
        {"unbalanced markers", "a *b **c `d", {plain("a *b **c `d")}},
        {"img tag is text", "<img src=\"http://evil.test/x.png\">", {plain("<img src=\"http://evil.test/x.png\">")}},
        {"script tag is text", "x <script>alert(1)</script> y", {plain("x <script>alert(1)</script> y")}},
        {"entities", "&lt;b&gt; &amp; &#65;&#x42; &bogus; &#0;", {plain("<b> & AB &bogus; \xEF\xBF\xBD")}},
        {"javascript link keeps its address for the opener", "[go](javascript:alert(1))",
         {link("go", "javascript:alert(1)")}},
        {"image shows its alt text only", "before ![a *chart*](https://e.org/c.png) after",
         {plain("before a chart after")}},
        {"quote text starting with a list marker", "- not a list", {plain("- not a list")}},
        {"heading marker", "# not a heading", {plain("# not a heading")}},
        {"ordered marker", "12. not a list", {plain("12. not a list")}},
        {"fence marker", "```not code", {plain("```not code")}},
        {"rule line", "* * *", {plain("* * *")}},
        {"list markers", "+ one 1) two", {plain("+ one 1) two")}},
        {"parenthesised ordered marker", "3) third", {plain("3) third")}},
        {"emphasis at the start stays emphasis", "*x* y", {styled("x", inlineEmphasis), plain(" y")}},
        {"leading blanks kept aside", "   *x*", {plain("   "), styled("x", inlineEmphasis)}},
        {"bare address is no link", "https://e.org/page", {plain("https://e.org/page")}},
        {"angle autolink", "<https://e.org>", {link("https://e.org", "https://e.org")}},
        {"backslash escape", "\\*literal\\*", {plain("*literal*")}},
        {"empty", "", {}},
    };
    for (const InlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rendered = renderInlineMarkdown(QString::fromUtf8(c.source));
        ASSERT_TRUE(rendered.has_value());
        EXPECT_EQ(rendered->runs, c.runs);
    }
}

TEST(ChatInlineMarkdown, TextThatIsNotOneParagraphFallsBackToVerbatim)
{
    // A carriage return is a line end to the inline parser: the second line would open a
    // heading, so the text is shown as written.
    const QString source = QStringLiteral("first\r# second");
    EXPECT_FALSE(renderInlineMarkdown(source).has_value());
    MarkdownRenderCache cache;
    EXPECT_EQ(cache.inlineText(source), InlineText::verbatim(source));
    EXPECT_FALSE(cache.holds(source)); // failures are not remembered
    EXPECT_EQ(cache.inlineText(QStringLiteral("a\r\rb")).plainText(), QStringLiteral("a\r\rb"));
}

TEST(MarkdownRenderCache, ParsesOnlyChangedTextAndRendersOnlyNewSources)
{
    MarkdownRenderCache cache;
    const QString first = QStringLiteral("Intro *one*\n\n- item\n- item\n\nsame\n\nsame\n\ngrow");
    cache.blocks(first);
    cache.blocks(first);
    EXPECT_EQ(cache.parseCount(), 1);

    for (const MarkdownBlock& block : cache.blocks(first)) {
        for (const QString& source : MarkdownRenderCache::inlineSources(block))
            cache.inlineText(source);
    }
    // Two equal items and two equal paragraphs share one entry each.
    EXPECT_EQ(cache.renderCount(), 4);
    EXPECT_EQ(cache.inlineEntries(), 4);

    // The answer grows: only the last paragraph is new.
    const QString grown = QStringLiteral("Intro *one*\n\n- item\n- item\n\nsame\n\nsame\n\ngrowing");
    for (const MarkdownBlock& block : cache.blocks(grown)) {
        for (const QString& source : MarkdownRenderCache::inlineSources(block))
            cache.inlineText(source);
    }
    EXPECT_EQ(cache.parseCount(), 2);
    EXPECT_EQ(cache.renderCount(), 5);
    EXPECT_TRUE(cache.holds(QStringLiteral("Intro *one*")));
    EXPECT_TRUE(cache.holds(QStringLiteral("growing")));
    EXPECT_FALSE(cache.holds(QStringLiteral("grow")));

    // Code, rules and media contribute no sources.
    cache.blocks(QStringLiteral("```\ncode\n```\n---"));
    EXPECT_EQ(cache.inlineEntries(), 0);
}

} // namespace
