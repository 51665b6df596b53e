#include "ChatInlineMarkdown.h"

#include <md4c.h>

#include <QByteArray>

namespace qv {

namespace {

// The named entities answers actually use; any other stays as written.
QString decodeEntity(QStringView entity)
{
    if (entity.size() < 3 || entity.front() != QLatin1Char('&') || entity.back() != QLatin1Char(';'))
        return entity.toString();
    const QStringView name = entity.mid(1, entity.size() - 2);
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        uint code = 0;
        if (name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X')))
            code = name.mid(2).toUInt(&ok, 16);
        else
            code = name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(QChar::ReplacementCharacter));
        const char32_t ch = code;
        return QString::fromUcs4(&ch, 1);
    }
    static const struct {
        const char* name;
        char16_t ch;
    } named[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00A0'},
                 {"copy", u'\u00A9'}, {"reg", u'\u00AE'}, {"trade", u'\u2122'}, {"hellip", u'\u2026'},
                 {"mdash", u'\u2014'}, {"ndash", u'\u2013'}, {"larr", u'\u2190'}, {"rarr", u'\u2192'}};
    for (const auto& entry : named) {
        if (name == QLatin1String(entry.name))
            return QString(QChar(entry.ch));
    }
    return entity.toString();
}

QString attributeText(const MD_ATTRIBUTE& attribute)
{
    QString out;
    if (!attribute.text)
        return out;
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET begin = attribute.substr_offsets[i];
        const MD_OFFSET end = attribute.substr_offsets[i + 1];
        const QString piece = QString::fromUtf8(attribute.text + begin, qsizetype(end - begin));
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY: out += decodeEntity(piece); break;
        case MD_TEXT_NULLCHAR: out += QChar(QChar::ReplacementCharacter); break;
        default: out += piece; break;
        }
    }
    return out;
}

struct Renderer {
    InlineText result;
    int paragraphs = 0;
    bool failed = false;
    quint8 styles = 0;
    int styleDepth[4] = {0, 0, 0, 0};
    int imageDepth = 0;
    QString link;

    void append(QString text)
    {
        if (text.isEmpty())
            return;
        const quint8 runStyles = imageDepth > 0 ? 0 : styles;
        const QString runLink = imageDepth > 0 ? QString() : link;
        if (!result.runs.isEmpty() && result.runs.back().styles == runStyles && result.runs.back().link == runLink) {
            result.runs.back().text += text;
            return;
        }
        result.runs.append(InlineRun{std::move(text), runStyles, runLink});
    }

    // Counted per style, so emphasis nested in emphasis stays on until the outer one ends.
    void enterStyle(quint8 style, int step)
    {
        for (int bit = 0; bit < 4; ++bit) {
            if (style & (1 << bit))
                styleDepth[bit] += step;
        }
        styles = 0;
        for (int bit = 0; bit < 4; ++bit) {
            if (styleDepth[bit] > 0)
                styles |= quint8(1 << bit);
        }
    }

    static quint8 styleOf(MD_SPANTYPE type)
    {
        switch (type) {
        case MD_SPAN_EM: return inlineEmphasis;
        case MD_SPAN_STRONG: return inlineStrong;
        case MD_SPAN_CODE: return inlineCode;
        case MD_SPAN_DEL: return inlineStrikethrough;
        default: return 0;
        }
    }
};

int enterBlock(MD_BLOCKTYPE type, void*, void* user)
{
    auto* r = static_cast<Renderer*>(user);
    if (type == MD_BLOCK_DOC)
        return 0;
    if (type != MD_BLOCK_P || ++r->paragraphs > 1) {
        r->failed = true;
        return 1; // stop: the text is not one paragraph
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE, void*, void*)
{
    return 0;
}

int enterSpan(MD_SPANTYPE type, void* detail, void* user)
{
    auto* r = static_cast<Renderer*>(user);
    if (type == MD_SPAN_IMG) {
        ++r->imageDepth;
    } else if (type == MD_SPAN_A) {
        r->link = attributeText(static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
    } else {
        r->enterStyle(Renderer::styleOf(type), +1);
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* user)
{
    auto* r = static_cast<Renderer*>(user);
    if (type == MD_SPAN_IMG)
        --r->imageDepth;
    else if (type == MD_SPAN_A)
        r->link.clear();
    else
        r->enterStyle(Renderer::styleOf(type), -1);
    return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user)
{
    auto* r = static_cast<Renderer*>(user);
    switch (type) {
    case MD_TEXT_NULLCHAR: r->append(QString(QChar(QChar::ReplacementCharacter))); break;
    case MD_TEXT_BR:
    case MD_TEXT_SOFTBR: r->append(QStringLiteral("\n")); break;
    case MD_TEXT_ENTITY: r->append(decodeEntity(QString::fromUtf8(text, qsizetype(size)))); break;
    default: r->append(QString::fromUtf8(text, qsizetype(size))); break;
    }
    return 0;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isBlankOrEnd(QStringView text, qsizetype at)
{
    return at >= text.size() || isBlank(text[at]);
}

// A line of three or more of one marker with only blanks between: a horizontal rule.
bool isRuleLine(QStringView text, QChar marker)
{
    int count = 0;
    for (QChar c : text) {
        if (c == marker)
            ++count;
        else if (!isBlank(c))
            return false;
    }
    return count >= 3;
}

// The text md4c reads: a start that would open a block (a heading, quote, list item, rule
// or fence) is escaped, so the text always reads as one paragraph. Starts that only open
// inline syntax ("*x*", "~~x~~", "<https://...>") are left alone.
QString asParagraph(QStringView text)
{
    if (text.isEmpty())
        return QString();
    const QChar first = text.front();
    const auto escaped = [&] { return QLatin1Char('\\') + text.toString(); };
    if (first == QLatin1Char('#') || first == QLatin1Char('>'))
        return escaped();
    if ((first == QLatin1Char('-') || first == QLatin1Char('+') || first == QLatin1Char('*')) && isBlankOrEnd(text, 1))
        return escaped();
    if ((first == QLatin1Char('-') || first == QLatin1Char('*') || first == QLatin1Char('_')) && isRuleLine(text, first))
        return escaped();
    if ((first == QLatin1Char('`') || first == QLatin1Char('~')) && text.startsWith(QString(3, first)))
        return escaped();
    // An ordered list marker: up to nine digits, "." or ")", then a blank or the end; its
    // delimiter is escaped.
    qsizetype digits = 0;
    while (digits < text.size() && digits < 10 && text[digits] >= QLatin1Char('0') && text[digits] <= QLatin1Char('9'))
        ++digits;
    if (digits > 0 && digits < 10 && digits < text.size()
        && (text[digits] == QLatin1Char('.') || text[digits] == QLatin1Char(')')) && isBlankOrEnd(text, digits + 1))
        return text.left(digits).toString() + QLatin1Char('\\') + text.mid(digits).toString();
    return text.toString();
}

} // namespace

QString InlineText::plainText() const
{
    QString out;
    for (const InlineRun& run : runs)
        out += run.text;
    return out;
}

InlineText InlineText::verbatim(const QString& source)
{
    InlineText text;
    if (!source.isEmpty())
        text.runs.append(InlineRun{source, 0, QString()});
    return text;
}

std::optional<InlineText> renderInlineMarkdown(const QString& source)
{
    qsizetype lead = 0;
    while (lead < source.size() && isBlank(source[lead]))
        ++lead;
    const QStringView rest = QStringView(source).mid(lead);
    const QByteArray utf8 = asParagraph(rest).toUtf8();

    Renderer renderer;
    if (lead > 0)
        renderer.append(source.left(lead));
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_STRIKETHROUGH | MD_FLAG_NOHTML | MD_FLAG_NOINDENTEDCODEBLOCKS;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = onText;
    const int rc = md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &renderer);
    if (rc != 0 || renderer.failed)
        return std::nullopt;
    return renderer.result;
}

} // namespace qv
