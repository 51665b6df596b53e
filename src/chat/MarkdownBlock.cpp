#include "chat/MarkdownBlock.h"

#include "base/RawValueEnum.h"
#include "base/TextTrim.h"

#include <algorithm>
#include <utility>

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

} // namespace

// What the parser holds between lines. Everything is owned, so the state after the last
// complete line of one text carries over to a longer text that begins with the same lines.
struct MarkdownStreamParser::State {
    // The pending paragraph's lines joined with single spaces (a soft line break is a
    // space); pending lines are never empty, so an empty text means none.
    QString paragraph;
    QStringList items;
    bool ordered = false;
    // The open fence's lines joined with line feeds, and how many there are (an empty
    // line is a line too).
    QString code;
    qsizetype codeLines = 0;
    bool fenceOpen = false;
    std::optional<QString> language;

    bool empty() const { return paragraph.isEmpty() && items.isEmpty() && !fenceOpen; }

    void handle(QStringView raw, QList<MarkdownBlock>& out)
    {
        const QStringView line = trimmedSpacesAndTabs(raw);
        if (fenceOpen) {
            if (line.startsWith(kFence)) {
                closeFence(out);
            } else {
                if (codeLines++)
                    code += u'\n';
                code += raw;
            }
            return;
        }
        if (line.startsWith(kFence)) {
            flushParagraph(out);
            flushList(out);
            const QStringView fenceLanguage = trimmedSpacesAndTabs(line.sliced(3));
            fenceOpen = true;
            language = fenceLanguage.isEmpty() ? std::nullopt : std::optional<QString>(fenceLanguage.toString());
            return;
        }
        if (line.isEmpty()) {
            flushParagraph(out);
            flushList(out);
            return;
        }
        if (line == u"---" || line == u"***") {
            flushParagraph(out);
            flushList(out);
            out.append(MarkdownBlock::rule());
            return;
        }
        if (auto heading = headingLine(line)) {
            flushParagraph(out);
            flushList(out);
            out.append(MarkdownBlock::heading(heading->first, heading->second.toString()));
            return;
        }
        if (line.startsWith(u"> ") || line == u">") {
            flushParagraph(out);
            flushList(out);
            out.append(MarkdownBlock::quote(line.sliced(std::min<qsizetype>(2, line.size())).toString()));
            return;
        }
        if (auto item = listItemLine(line)) {
            flushParagraph(out);
            if (!items.isEmpty() && ordered != item->ordered)
                flushList(out);
            ordered = item->ordered;
            items.append(item->text.toString());
            return;
        }
        if (!items.isEmpty()) {
            items.last().append(u' ').append(line);
        } else {
            if (!paragraph.isEmpty())
                paragraph += u' ';
            paragraph += line;
        }
    }

    void finish(QList<MarkdownBlock>& out)
    {
        if (fenceOpen)
            closeFence(out);
        flushParagraph(out);
        flushList(out);
    }

    void closeFence(QList<MarkdownBlock>& out)
    {
        out.append(MarkdownBlock::code(std::move(language), std::move(code)));
        code = QString();
        codeLines = 0;
        language.reset();
        fenceOpen = false;
    }

    void flushParagraph(QList<MarkdownBlock>& out)
    {
        if (paragraph.isEmpty())
            return;
        const QString joined = std::exchange(paragraph, QString());
        // The scan runs its own quick test first: a plain paragraph comes back as one piece.
        for (ChatMediaScan::Piece& piece : ChatMediaScan::pieces(joined))
            out.append(piece.media ? MarkdownBlock::mediaBlock(std::move(*piece.media))
                                   : MarkdownBlock::paragraph(std::move(piece.text)));
    }

    // Items that are a media reference and nothing else leave the list and follow it.
    void flushList(QList<MarkdownBlock>& out)
    {
        if (items.isEmpty())
            return;
        QStringList kept;
        QList<ChatMediaRef> lifted;
        for (QString& item : items) {
            // The scan runs its own quick test first.
            QList<ChatMediaScan::Piece> pieces = ChatMediaScan::pieces(item);
            if (pieces.size() == 1 && pieces.front().media) {
                lifted.append(std::move(*pieces.front().media));
                continue;
            }
            kept.append(std::move(item));
        }
        if (!kept.isEmpty())
            out.append(MarkdownBlock::list(ordered, std::move(kept)));
        for (ChatMediaRef& ref : lifted)
            out.append(MarkdownBlock::mediaBlock(std::move(ref)));
        items.clear();
    }
};

MarkdownStreamParser::MarkdownStreamParser() : m_state(std::make_unique<State>()) {}
MarkdownStreamParser::~MarkdownStreamParser() = default;
MarkdownStreamParser::MarkdownStreamParser(MarkdownStreamParser&&) noexcept = default;
MarkdownStreamParser& MarkdownStreamParser::operator=(MarkdownStreamParser&&) noexcept = default;

void MarkdownStreamParser::rewindTo(qsizetype sameUpTo)
{
    // Back to the last line end after which nothing was pending, within the shared prefix.
    while (!m_restarts.isEmpty() && m_restarts.back().textOffset > sameUpTo)
        m_restarts.removeLast();
    const Restart restart = m_restarts.isEmpty() ? Restart{} : m_restarts.back();
    m_closedBlocks = restart.blockCount;
    m_linesEnd = restart.textOffset;
    *m_state = State();
}

const QList<MarkdownBlock>& MarkdownStreamParser::parse(const QString& text)
{
    if (m_text && *m_text == text) {
        m_firstChanged = m_blocks.size();
        return m_blocks;
    }
    const QStringView next(text);
    if (!m_text || !next.startsWith(QStringView(*m_text).first(m_linesEnd))) {
        qsizetype same = 0;
        if (m_text) {
            const QStringView last(*m_text);
            const qsizetype limit = std::min(last.size(), next.size());
            same = std::mismatch(last.begin(), last.begin() + limit, next.begin()).first - last.begin();
        }
        rewindTo(same);
    }
    m_text = text;
    m_resumedAt = m_linesEnd;
    // The blocks after the last complete line's were made by the last call's finish (and,
    // after a rewind, more): set them aside, read the new complete lines onto the closed
    // blocks, and count as changed only from the first block that came out different.
    const qsizetype kept = m_closedBlocks;
    QList<MarkdownBlock> dropped(std::make_move_iterator(m_blocks.begin() + kept), std::make_move_iterator(m_blocks.end()));
    m_blocks.resize(kept);
    qsizetype start = m_linesEnd;
    while (true) {
        const qsizetype feed = text.indexOf(u'\n', start);
        if (feed < 0)
            break;
        m_state->handle(lineAt(next, start, feed), m_blocks);
        start = feed + 1;
        if (m_state->empty() && (m_restarts.isEmpty() || m_restarts.back().textOffset < start))
            m_restarts.append(Restart{start, m_blocks.size()});
    }
    m_linesEnd = start;
    m_closedBlocks = m_blocks.size();
    // The last line may still grow, and whatever is pending closes at the end of the text:
    // both on a copy, so the next text resumes from the state after the complete lines.
    State tail = *m_state;
    tail.handle(lineAt(next, start, text.size()), m_blocks);
    tail.finish(m_blocks);
    qsizetype same = 0;
    while (same < dropped.size() && kept + same < m_blocks.size() && dropped[same] == m_blocks[kept + same])
        ++same;
    m_firstChanged = kept + same;
    return m_blocks;
}

QStringView MarkdownStreamParser::lineAt(QStringView text, qsizetype start, qsizetype end)
{
    QStringView line = text.sliced(start, end - start);
    // A carriage return ending a line is dropped, so CR LF text parses as LF text.
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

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

QList<MarkdownBlock> MarkdownBlock::parse(const QString& text)
{
    MarkdownStreamParser parser;
    parser.parse(text);
    return parser.takeBlocks();
}

QString rawValue(MarkdownBlock::Kind kind) { return kKinds.rawValue(kind); }

} // namespace qv
