#include "panes/files/FilesSyntaxTheme.h"
#include "panes/files/FilesSyntaxToken.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <thread>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace qv;
using L = FilesLanguage;
using R = FilesSyntaxRole;

namespace {

// "text:role" for each token, in order, so a table row reads like the colouring it expects.
QString describe(QStringView text, const std::vector<FilesSyntaxToken>& tokens)
{
    QStringList parts;
    for (const FilesSyntaxToken& t : tokens)
        parts << text.mid(t.location, t.length).toString() + u':' + filesSyntaxRole::rawValue(t.role);
    return parts.join(u" | ");
}

QString colour(L language, const QString& text)
{
    return describe(text, FilesSyntaxToken::tokenize(text, language));
}

struct ColourCase {
    L language;
    const char16_t* text;
    const char* expected;
};

template <size_t N>
void expectColours(const ColourCase (&cases)[N])
{
    for (const ColourCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(colour(c.language, text), QString::fromUtf8(c.expected))
            << qPrintable(filesLanguage::rawValue(c.language)) << ": " << qPrintable(text);
    }
}

TEST(FilesSyntaxRules, WordListsHaveTheirFullSizeAndAreShared)
{
    const struct {
        L language;
        qsizetype keywords;
        qsizetype constants;
    } cases[] = {
        {L::swift, 82, 38},  {L::cLike, 98, 27},     {L::go, 25, 26},       {L::rust, 36, 30},
        {L::python, 34, 17}, {L::ruby, 35, 4},       {L::php, 67, 15},      {L::javascript, 59, 30},
        {L::json, 0, 3},     {L::shell, 35, 2},      {L::yaml, 0, 23},      {L::toml, 0, 3},
        {L::markdown, 0, 0}, {L::markup, 0, 0},      {L::css, 6, 22},       {L::sql, 65, 14},
        {L::makefile, 13, 0}, {L::dockerfile, 19, 0}, {L::lua, 19, 4},      {L::plain, 0, 0},
    };
    for (const auto& c : cases) {
        const FilesSyntaxRules rules = FilesSyntaxRules::forLanguage(c.language);
        EXPECT_EQ(rules.keywords->size(), c.keywords) << qPrintable(filesLanguage::rawValue(c.language));
        EXPECT_EQ(rules.constants->size(), c.constants) << qPrintable(filesLanguage::rawValue(c.language));
        EXPECT_EQ(rules, FilesSyntaxRules::forLanguage(c.language));
    }
    // JSON's constants serve TOML: one set, not two equal ones.
    EXPECT_EQ(FilesSyntaxRules::forLanguage(L::json).constants, FilesSyntaxRules::forLanguage(L::toml).constants);

    const FilesSyntaxRules plain = FilesSyntaxRules::forLanguage(L::plain);
    EXPECT_TRUE(plain.lineComments.isEmpty() && plain.blocks.isEmpty() && plain.quotes.isEmpty()
                && plain.linePrefixes.isEmpty() && plain.sigils.isEmpty() && plain.identifierExtras.isEmpty());
    EXPECT_FALSE(plain.scansNumbers || plain.scansTags);
}

TEST(FilesSyntaxRules, FirstUseFromManyThreadsBuildsOneSet)
{
    std::vector<const FilesWordSet*> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = FilesSyntaxRules::forLanguage(L::lua).keywords; });
    for (auto& t : threads)
        t.join();
    for (const FilesWordSet* s : seen)
        EXPECT_EQ(s, seen.front());
}

// One row per rule a language's data must show when it colours real text.
TEST(FilesSyntaxTokenizer, ColoursEachLanguagesRules)
{
    const ColourCase cases[] = {
        // Markdown: headings and quotes whole, list and table markers only, no numbers.
        {L::markdown, u"  # Title 1\n> quoted\n- item 2\n* star\n| a |\n`code` 42",
         "# Title 1:keyword | > quoted:comment | - :punctuation | * :punctuation | |:punctuation | |:punctuation | "
         "`code`:string"},
        {L::markdown, u"```\nfenced\n```", "```\nfenced\n```:string"},
        // Preprocessor and attribute lines.
        {L::cLike, u"#include <x>\nint y;", "#include <x>:attribute | int:type | ;:punctuation"},
        {L::rust, u"#[derive(Debug)]\nfn f", "#[derive(Debug)]:attribute | fn:keyword"},
        {L::rust, u"# not", ""},
        // "#" inside a word: a comment only where markers need no boundary.
        {L::shell, u"a#b # c", "# c:comment"},
        {L::ruby, u"a#b # c", "# c:comment"},
        {L::yaml, u"a#b # c", "# c:comment"},
        {L::toml, u"a#b # c", "# c:comment"},
        {L::makefile, u"a#b # c", "# c:comment"},
        {L::python, u"a#b", "#b:comment"},
        {L::php, u"a#b", "#b:comment"},
        {L::dockerfile, u"a#b", "#b:comment"},
        {L::shell, u"# first", "# first:comment"},
        // Nested block comments in Swift and Rust only.
        {L::swift, u"/* a /* b */ c */ d", "/* a /* b */ c */:comment"},
        {L::rust, u"/* a /* b */ c */ d", "/* a /* b */ c */:comment"},
        {L::cLike, u"/* a /* b */ c */", "/* a /* b */:comment | */:punctuation"},
        {L::go, u"/* a /* b */ c */", "/* a /* b */:comment | */:punctuation"},
        // Case matters: SQL keywords are lower case, Dockerfile's upper case.
        {L::sql, u"select SELECT", "select:keyword"},
        {L::dockerfile, u"FROM from", "FROM:keyword"},
        // Go backquotes span lines and escape nothing; SQL backslashes escape nothing.
        {L::go, u"`a\\`b`", "`a\\`:string | `:string"},
        {L::go, u"`a\nb`", "`a\nb`:string"},
        {L::sql, u"'a\\' b'", "'a\\':string | ':string"},
        // Constants of data languages share the type role.
        {L::json, u"[true, null, false]",
         "[:punctuation | true:type | ,:punctuation | null:type | ,:punctuation | false:type | ]:punctuation"},
        {L::toml, u"x = true", "=:punctuation | true:type"},
        {L::yaml, u"a: yes\nb: Off\nc: n", "::punctuation | yes:type | ::punctuation | Off:type | ::punctuation | n:type"},
        // Lua's block opener starts like its line comment; blocks are tried first.
        {L::lua, u"--[[ a\nb ]] x -- c", "--[[ a\nb ]]:comment | -- c:comment"},
        // YAML documents and list markers; TOML tables.
        {L::yaml, u"---\n- a", "---:attribute | - :punctuation"},
        {L::toml, u"[server]\nport = 80", "[server]:attribute | =:punctuation | 80:number"},
        // Python's triple quotes are blocks, so they come before the line comment.
        {L::python, u"'''a # b'''", "'''a # b''':string"},
        // Ruby's extra identifier characters and sigils.
        {L::ruby, u"defined? @x $y :z", "defined?:keyword | @x:attribute | $y:attribute | :z:attribute"},
        {L::javascript, u"$el = this", "=:punctuation | this:keyword"},
        {L::css, u"border-box #id", "border-box:type | #id:attribute"},
    };
    expectColours(cases);
}

TEST(FilesSyntaxTokenizer, ScansNumbersStringsBlocksAndMarkupByTheRules)
{
    const ColourCase cases[] = {
        // A keyword inside a longer word is no keyword; identifiers keep their digits.
        {L::swift, u"format for x2 2x", "for:keyword | 2x:number"},
        {L::swift, u"42 0xFF 0b1010 1_000 3.14 1.5e-3 2..5",
         "42:number | 0xFF:number | 0b1010:number | 1_000:number | 3.14:number | 1.5e-3:number | 2..5:number"},
        {L::swift, u"a-1", "-:punctuation | 1:number"},
        // Unclosed blocks run to the end; nesting needs each level closed.
        {L::cLike, u"x /* open\nto the end", "/* open\nto the end:comment"},
        {L::swift, u"/* a /* b */ still", "/* a /* b */ still:comment"},
        // Escapes keep the delimiter inside; a one-line string stops before the line feed.
        {L::swift, u"\"a\\\"b\" c", "\"a\\\"b\":string"},
        {L::javascript, u"'open\nnext", "'open:string"},
        {L::swift, u"\"\"\"\nmulti\n\"\"\"", "\"\"\"\nmulti\n\"\"\":string"},
        {L::swift, u"\"end\\", "\"end\\:string"},
        // Line comments after a letter only where the boundary is not needed.
        {L::swift, u"a//b", "//b:comment"},
        // The markup line in order: punctuation, keyword, attribute, punctuation, string, punctuation.
        {L::markup, u"<a href=\"x\">t</a>",
         "<:punctuation | a:keyword | href:attribute | =:punctuation | \"x\":string | >:punctuation | "
         "</:punctuation | a:keyword | >:punctuation"},
        // "<" before no name is plain punctuation.
        {L::markup, u"<br/> <!-- c --> <1", "<:punctuation | br:keyword | /:punctuation | >:punctuation | <!-- c -->:comment | <:punctuation"},
        {L::markup, u"<div\nclass='a'", "<:punctuation | div:keyword | class:attribute | =:punctuation | 'a':string"},
        // Sigil brace groups stop at the brace, the line feed or the end.
        {L::shell, u"${HOME}/x", "${HOME}:attribute | /:punctuation"},
        {L::shell, u"${OPEN\nx", "${OPEN:attribute"},
        {L::shell, u"$ $", ""},
        // Units no step takes pass one at a time.
        {L::swift, u"\\ # `", ""},
        // Non-ASCII letters are identifier characters, so a number after one is part of a word.
        {L::python, u"é1 ünïcode", ""},
    };
    expectColours(cases);
}

TEST(FilesSyntaxTokenizer, LeavesPlainAndOversizedTextUncoloured)
{
    EXPECT_TRUE(FilesSyntaxToken::tokenize(u"let x = 1 // c", L::plain).empty());
    EXPECT_TRUE(FilesSyntaxToken::tokenize(QString(600'000, u'a') + QStringLiteral(" let"), L::swift).empty());

    // The limit is in UTF-8 bytes: 262,144 two-byte characters are exactly at it.
    QString atLimit = QStringLiteral("let ") + QString(262'142, QChar(0x00E9));
    ASSERT_EQ(utf8LengthUpTo(atLimit, FilesSyntaxToken::kMaxUtf8Bytes), 524'288);
    EXPECT_FALSE(FilesSyntaxToken::tokenize(atLimit, L::swift).empty());
    EXPECT_TRUE(FilesSyntaxToken::tokenize(atLimit + u'x', L::swift).empty());

    // Pairs count four bytes; a lone surrogate one, the "?" it is saved as.
    const QString mixed = QString::fromUtf16(u"a\u00e9\u4e2d\U0001F600") + QChar(0xD800);
    EXPECT_EQ(utf8LengthUpTo(mixed, 100), mixed.toUtf8().size());
}

TEST(FilesSyntaxTokenizer, OverlapLookupFindsTheRunThatIntersects)
{
    const QString text = u"let a = 1 // c"_qs;
    const auto tokens = FilesSyntaxToken::tokenize(text, L::swift);
    ASSERT_EQ(describe(text, tokens), u"let:keyword | =:punctuation | 1:number | // c:comment");
    const struct {
        qsizetype location;
        qsizetype length;
        const char* expected;
    } cases[] = {
        {0, text.size(), "let:keyword | =:punctuation | 1:number | // c:comment"},
        {2, 5, "let:keyword | =:punctuation"},    // ends inside "="
        {3, 3, ""},                                 // the gap between tokens
        {3, 0, ""},                                 // an empty range
        {8, 100, "1:number | // c:comment"},
        {13, 1, "// c:comment"},
        {14, 5, ""},
    };
    for (const auto& c : cases) {
        const auto run = FilesSyntaxToken::overlapping(tokens, c.location, c.length);
        EXPECT_EQ(describe(text, {run.begin(), run.end()}), QString::fromUtf8(c.expected))
            << c.location << "+" << c.length;
    }
    EXPECT_TRUE(FilesSyntaxToken::overlapping({}, 0, 10).empty());
}

TEST(FilesSyntaxTheme, TakesEachRolesColourFromTheChrome)
{
    const struct {
        CodeChrome chrome;
        std::uint32_t plain, comment, string, number, keyword, type, attribute, punctuation;
    } cases[] = {
        {CodeChrome::dark(), 0xFAFAFA, 0x6E7681, 0xA8F0B8, 0xE8C4B0, 0xFF8A8A, 0xFFE08A, 0x8AE8E4, 0xA1A1A1},
        {CodeChrome::light(), 0x171717, 0x6B7280, 0x2A8A4A, 0xB86B4A, 0xC23B3B, 0xB8860B, 0x2A8A88, 0x525252},
    };
    for (const auto& c : cases) {
        const FilesSyntaxTheme theme = FilesSyntaxTheme::fromChrome(c.chrome);
        EXPECT_EQ(theme.plain, RGB8::fromHex(c.plain));
        EXPECT_EQ(theme.color(R::comment), RGB8::fromHex(c.comment));
        EXPECT_EQ(theme.color(R::string), RGB8::fromHex(c.string));
        EXPECT_EQ(theme.color(R::number), RGB8::fromHex(c.number));
        EXPECT_EQ(theme.color(R::keyword), RGB8::fromHex(c.keyword));
        EXPECT_EQ(theme.color(R::type), RGB8::fromHex(c.type));
        EXPECT_EQ(theme.color(R::attribute), RGB8::fromHex(c.attribute));
        EXPECT_EQ(theme.color(R::punctuation), RGB8::fromHex(c.punctuation));
    }
    FilesSyntaxTheme handMade{RGB8::fromHex(0x123456), {}};
    handMade.set(R::keyword, RGB8::fromHex(0xFF0000));
    EXPECT_EQ(handMade.color(R::keyword), RGB8::fromHex(0xFF0000));
    EXPECT_EQ(handMade.color(R::comment), RGB8::fromHex(0x123456));
}

} // namespace
