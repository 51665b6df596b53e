#include "chat/MarkdownBlock.h"

#include "base/RawValueEnum.h"
#include "base/TextTrim.h"

namespace qv {

namespace {

constexpr RawValueEnum<MarkdownBlock::Kind, 7> kKinds{{QLatin1String("paragraph"), QLatin1String("heading"),
                                                      QLatin1String("list"), QLatin1String("code"),
                                                      QLatin1String("quote"), QLatin1String("media"),
                                                      QLatin1String("rule")}};

const QLatin1String kFence("```");

// The level and text of "# Title" up to "###### Title"; a tab after the hashes is no heading.
std::optional<std::pair<int, QStringView>> headingLine(QStringView line)
{
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > 6 || hashes >= line.size() || line[hashes] != u' ')
        return std::nullopt;
    return std::pair{int(hashes), trimmedSpacesAndTabs(line.sliced(hashes + 1))};
}

struct ListItem {
    bool ordered = false;
    QStringView text;
};

// "- ", "* " or "+ ", or one to three numeric characters, "." or ")" and a space.
std::optional<ListItem> listItemLine(QStringView line)
{
    if (line.size() >= 2 && line[1] == u' ' && (line[0] == u'-' || line[0] == u'*' || line[0] == u'+'))
        return ListItem{false, line.sliced(2)};
    qsizetype at = 0;
    int digits = 0;
    while (at < line.size() && digits <= 3) {
        char32_t c = line[at].unicode();
        qsizetype width = 1;
        if (line[at].isHighSurrogate() && at + 1 < line.size() && line[at + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(line[at], line[at + 1]);
            width = 2;
        }
        if (!QChar::isNumber(c))
            break;
        at += width;
        ++digits;
    }
    if (digits < 1 || digits > 3 || at + 1 >= line.size())
        return std::nullopt;
    if ((line[at] != u'.' && line[at] != u')') || line[at + 1] != u' ')
        return std::nullopt;
    return ListItem{true, line.sliced(at + 2)};
}

class Parser {
public:
    static QString joined(const QList<QStringView>& lines, QChar separator)
    {
        QString out;
        qsizetype size = lines.isEmpty() ? 0 : lines.size() - 1;
        for (QStringView line : lines)
            size += line.size();
        out.reserve(size);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i)
                out += separator;
            out += lines[i];
        }
        return out;
    }

    explicit Parser(const QString& text) : m_text(text) {}

    QList<MarkdownBlock> run()
    {
        // Blocks are large values; a guess from the line count saves most regrowth.
        m_blocks.reserve(m_text.count(u'\n') / 2 + 1);
        qsizetype start = 0;
        while (true) {
            const qsizetype feed = m_text.indexOf(u'\n', start);
            const qsizetype end = feed < 0 ? m_text.size() : feed;
            QStringView line = QStringView(m_text).sliced(start, end - start);
            if (line.endsWith(u'\r'))
                line.chop(1);
            handle(line);
            if (feed < 0)
                break;
            start = feed + 1;
        }
        if (m_fenceOpen)
            closeFence();
        flushParagraph();
        flushList();
        return std::move(m_blocks);
    }

private:
    void handle(QStringView raw)
    {
        const QStringView line = trimmedSpacesAndTabs(raw);
        if (m_fenceOpen) {
            if (line.startsWith(kFence))
                closeFence();
            else
                m_code.append(raw);
            return;
        }
        if (line.startsWith(kFence)) {
            flushParagraph();
            flushList();
            const QStringView language = trimmedSpacesAndTabs(line.sliced(3));
            m_fenceOpen = true;
            m_language = language.isEmpty() ? std::nullopt : std::optional<QString>(language.toString());
            return;
        }
        if (line.isEmpty()) {
            flushParagraph();
            flushList();
            return;
        }
        if (line == u"---" || line == u"***") {
            flushParagraph();
            flushList();
            m_blocks.append(MarkdownBlock::rule());
            return;
        }
        if (auto heading = headingLine(line)) {
            flushParagraph();
            flushList();
            m_blocks.append(MarkdownBlock::heading(heading->first, heading->second.toString()));
            return;
        }
        if (line.startsWith(u"> ") || line == u">") {
            flushParagraph();
            flushList();
            m_blocks.append(MarkdownBlock::quote(line.sliced(std::min<qsizetype>(2, line.size())).toString()));
            return;
        }
        if (auto item = listItemLine(line)) {
            flushParagraph();
            if (!m_items.isEmpty() && m_ordered != item->ordered)
                flushList();
            m_ordered = item->ordered;
            m_items.append(item->text.toString());
            return;
        }
        if (!m_items.isEmpty())
            m_items.last().append(u' ').append(line);
        else
            m_paragraph.append(line);
    }

    void closeFence()
    {
        m_blocks.append(MarkdownBlock::code(std::move(m_language), joined(m_code, u'\n')));
        m_code.clear();
        m_language.reset();
        m_fenceOpen = false;
    }

    void flushParagraph()
    {
        if (m_paragraph.isEmpty())
            return;
        // A soft line break is a space.
        QString joined = Parser::joined(m_paragraph, u' ');
        m_paragraph.clear();
        // The scan runs its own quick test first: a plain paragraph comes back as one piece.
        for (ChatMediaScan::Piece& piece : ChatMediaScan::pieces(joined))
            m_blocks.append(piece.media ? MarkdownBlock::mediaBlock(std::move(*piece.media))
                                        : MarkdownBlock::paragraph(std::move(piece.text)));
    }

    // Items that are a media reference and nothing else leave the list and follow it.
    void flushList()
    {
        if (m_items.isEmpty())
            return;
        QStringList kept;
        QList<ChatMediaRef> lifted;
        for (QString& item : m_items) {
            // The scan runs its own quick test first.
            QList<ChatMediaScan::Piece> pieces = ChatMediaScan::pieces(item);
            if (pieces.size() == 1 && pieces.front().media) {
                lifted.append(std::move(*pieces.front().media));
                continue;
            }
            kept.append(std::move(item));
        }
        if (!kept.isEmpty())
            m_blocks.append(MarkdownBlock::list(m_ordered, std::move(kept)));
        for (ChatMediaRef& ref : lifted)
            m_blocks.append(MarkdownBlock::mediaBlock(std::move(ref)));
        m_items.clear();
    }

    const QString& m_text;
    QList<MarkdownBlock> m_blocks;
    QList<QStringView> m_paragraph;
    QStringList m_items;
    bool m_ordered = false;
    QList<QStringView> m_code;
    bool m_fenceOpen = false;
    std::optional<QString> m_language;
};

} // namespace

MarkdownBlock MarkdownBlock::paragraph(QString text) { return {.kind = Kind::paragraph, .text = std::move(text)}; }

MarkdownBlock MarkdownBlock::heading(int level, QString text)
{
    return {.kind = Kind::heading, .text = std::move(text), .level = level};
}

MarkdownBlock MarkdownBlock::list(bool ordered, QStringList items)
{
    return {.kind = Kind::list, .ordered = ordered, .items = std::move(items)};
}

MarkdownBlock MarkdownBlock::code(std::optional<QString> language, QString text)
{
    return {.kind = Kind::code, .text = std::move(text), .language = std::move(language)};
}

MarkdownBlock MarkdownBlock::quote(QString text) { return {.kind = Kind::quote, .text = std::move(text)}; }

MarkdownBlock MarkdownBlock::mediaBlock(ChatMediaRef ref) { return {.kind = Kind::media, .media = std::move(ref)}; }

MarkdownBlock MarkdownBlock::rule() { return {.kind = Kind::rule}; }

QList<MarkdownBlock> MarkdownBlock::parse(const QString& text) { return Parser(text).run(); }

QString rawValue(MarkdownBlock::Kind kind) { return kKinds.rawValue(kind); }

} // namespace qv
