/*
 * Cuts the parsed blocks of an answer into segments, one per row: neighbouring text blocks share
 * one, while a code, media or very large block has its own. setText() cuts again only the tail
 * that a new text can have changed and signals the rows that differ. A segment's revision changes
 * with its content or style; render() compares it with a stamp left on the document to decide how
 * much of that document can stay. Segments refer to the cache's parsed blocks by position, so they
 * hold only for the text parsed last.
 */
#include "ChatMarkdownModel.h"

#include "base/GraphemeText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Formatting.h"

#include <QQuickTextDocument>
#include <QTextDocument>

namespace qv {

ChatMarkdownModel::ChatMarkdownModel(QObject* parent)
    : QAbstractListModel(parent)
    , m_family(systemFontFamily())
    , m_mono(monospaceFontFamily())
{
}

ChatMarkdownModel::~ChatMarkdownModel() = default;

namespace {

const char* const kRenderedProperty = "qvMarkdownRendered";

// The UTF-8 size of what a block shows as text.
qint64 blockTextSize(const MarkdownBlock& block)
{
    if (block.kind != MarkdownBlock::Kind::list)
        return GraphemeText::utf8Length(block.text);
    // The line feeds that largeBlockText() puts between items count too, so that the size matches
    // the joined text: items of 2 and 3 bytes give 1 + 2 + 3 = 6.
    qint64 bytes = block.items.isEmpty() ? 0 : block.items.size() - 1;
    for (const QString& item : block.items)
        bytes += GraphemeText::utf8Length(item);
    return bytes;
}

} // namespace

bool ChatMarkdownModel::isLargeBlock(const MarkdownBlock& block)
{
    if (block.kind == MarkdownBlock::Kind::media || block.kind == MarkdownBlock::Kind::rule)
        return false;
    // Every UTF-16 unit is one to three bytes.
    if (block.kind != MarkdownBlock::Kind::list) {
        // Two cheap bounds settle the clear cases. If the limit were 900, a text of 901 units
        // would be large and one of 300 could not be, as 300 * 3 = 900; only 301 to 900 units need
        // the exact count. A list has no single length to test and is always counted.
        if (block.text.size() > kLargeBlockBytes)
            return true;
        if (block.text.size() * 3 <= kLargeBlockBytes)
            return false;
    }
    return blockTextSize(block) > kLargeBlockBytes;
}

QString ChatMarkdownModel::largeBlockText(const MarkdownBlock& block)
{
    return block.kind == MarkdownBlock::Kind::list ? block.items.join(u'\n') : block.text;
}

// Cuts the blocks from `from` on and appends to the segments already there. A paragraph, a list, a
// code block and a paragraph, none of them large, become text over blocks 0 and 1, code over 2 and
// text over 3.
void ChatMarkdownModel::appendSegments(QList<Segment>& segments, const QList<MarkdownBlock>& blocks, qsizetype from)
{
    for (qsizetype i = from; i < blocks.size(); ++i) {
        const MarkdownBlock& block = blocks[i];
        // Tested first, so that a large code block becomes a large segment and a large paragraph
        // splits the text run around it.
        if (isLargeBlock(block)) {
            segments.append(Segment{Segment::Kind::large, i, 1});
            segments.back().bytes = blockTextSize(block);
        } else if (block.kind == MarkdownBlock::Kind::code || block.kind == MarkdownBlock::Kind::media) {
            segments.append(Segment{block.kind == MarkdownBlock::Kind::code ? Segment::Kind::code : Segment::Kind::media, i, 1});
        } else if (!segments.isEmpty() && segments.back().kind == Segment::Kind::text
                   && segments.back().firstBlock + segments.back().blockCount == i) {
            ++segments.back().blockCount;
        } else {
            segments.append(Segment{Segment::Kind::text, i, 1});
        }
    }
}

void ChatMarkdownModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    const QList<MarkdownBlock>& blocks = m_cache.blocks(text);
    const qsizetype firstChanged = m_cache.firstChangedBlock();

    // Segments that end before the first changed block stay as they are. From the one that
    // reaches it (or a text run that ends right at it, which the change may extend) the
    // blocks are cut into segments again.
    qsizetype recut = m_segments.size();
    // With segments over blocks [0, 2), [2, 3) and [3, 5) and block 4 the first changed, the last
    // one ends at 5 and is cut again; the one ending at 3 stays, so recut is 2.
    while (recut > 0 && m_segments[recut - 1].firstBlock + m_segments[recut - 1].blockCount >= firstChanged)
        --recut;
    QList<Segment> next = m_segments.first(recut);
    appendSegments(next, blocks, recut > 0 ? m_segments[recut - 1].firstBlock + m_segments[recut - 1].blockCount : 0);

    // Counts the leading rows that need no signal. It stops at the first changed one, even if an
    // unchanged one follows, so that one range covers the rest.
    qsizetype kept = recut;
    for (qsizetype i = recut; i < next.size(); ++i) {
        const Segment* old = i < m_segments.size() ? &m_segments[i] : nullptr;
        const bool sameShape = old && old->kind == next[i].kind && old->firstBlock == next[i].firstBlock;
        if (sameShape && old->blockCount == next[i].blockCount && next[i].firstBlock + next[i].blockCount <= firstChanged) {
            next[i].revision = old->revision;
            if (kept == i)
                ++kept;
            continue;
        }
        next[i].revision = m_nextRevision++;
        // A text run that only grew or changed at its end is rebuilt in its document from
        // the first block that changed.
        if (sameShape && next[i].kind == Segment::Kind::text) {
            next[i].previousRevision = old->revision;
            // Counted from the run's own start, as render() passes only the run's blocks. If a run
            // from block 3 grows from 2 to 3 blocks and block 4 is the first changed, 4 - 3 = 1
            // block stays.
            next[i].stableBlocks = std::clamp<qsizetype>(firstChanged - next[i].firstBlock, 0,
                                                          std::min(old->blockCount, next[i].blockCount));
        }
    }

    const qsizetype oldCount = m_segments.size();
    const qsizetype common = std::min(oldCount, next.size());
    // Rows are removed from the end, then updated in place, then added at the end, so a row that
    // stays keeps its number, and its view can keep its document.
    if (next.size() < oldCount) {
        beginRemoveRows({}, int(next.size()), int(oldCount - 1));
        m_segments.resize(next.size());
        endRemoveRows();
    }
    for (qsizetype i = kept; i < common; ++i)
        m_segments[i] = next[i];
    if (kept < common)
        emit dataChanged(index(int(kept)), index(int(common - 1)));
    if (next.size() > oldCount) {
        beginInsertRows({}, int(oldCount), int(next.size() - 1));
        m_segments = std::move(next);
        endInsertRows();
    }
    emit textChanged();
}

// Gives every segment a new revision. The stamp says nothing of fonts or colours, so stableBlocks
// must drop to 0, or render() could keep blocks written in the old style.
void ChatMarkdownModel::restyle()
{
    for (Segment& segment : m_segments) {
        segment.revision = m_nextRevision++;
        segment.stableBlocks = 0;
    }
    if (!m_segments.isEmpty())
        emit dataChanged(index(0), index(int(m_segments.size() - 1)), {RevisionRole});
    emit styleChanged();
}

void ChatMarkdownModel::setStyleColor(QColor& member, const QColor& color)
{
    if (member == color)
        return;
    member = color;
    restyle();
}

void ChatMarkdownModel::setTextColor(const QColor& color)
{
    setStyleColor(m_textColor, color);
}
void ChatMarkdownModel::setPrimaryColor(const QColor& color)
{
    setStyleColor(m_primary, color);
}
void ChatMarkdownModel::setSecondaryColor(const QColor& color)
{
    setStyleColor(m_secondary, color);
}
void ChatMarkdownModel::setStrokeColor(const QColor& color)
{
    setStyleColor(m_stroke, color);
}
void ChatMarkdownModel::setSeparatorColor(const QColor& color)
{
    setStyleColor(m_separator, color);
}
void ChatMarkdownModel::setLinkColor(const QColor& color)
{
    setStyleColor(m_link, color);
}

void ChatMarkdownModel::setFontFamily(const QString& family)
{
    if (family == m_family)
        return;
    m_family = family;
    restyle();
}

void ChatMarkdownModel::setMonospaceFamily(const QString& family)
{
    if (family == m_mono)
        return;
    m_mono = family;
    restyle();
}

ChatMarkdownStyle ChatMarkdownModel::style() const
{
    // A fully transparent colour is QML's way of leaving it unset.
    const bool custom = m_textColor.isValid() && m_textColor.alpha() > 0;
    return ChatMarkdownStyle{m_family, m_mono, custom ? m_textColor : m_primary, m_primary, m_secondary,
                             m_stroke, m_separator, m_link};
}

int ChatMarkdownModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant ChatMarkdownModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Segment& segment = m_segments[index.row()];
    const QList<MarkdownBlock>& blocks = m_cache.parsed();
    // The only block of a code, media or large segment, but just the first of a text run, which
    // PlainTextRole therefore walks itself.
    const MarkdownBlock& block = blocks[segment.firstBlock];
    switch (role) {
    case KindRole:
        switch (segment.kind) {
        case Segment::Kind::text: return QStringLiteral("text");
        case Segment::Kind::code: return QStringLiteral("code");
        case Segment::Kind::media: return QStringLiteral("media");
        case Segment::Kind::large: return QStringLiteral("large");
        }
        return {};
    case RevisionRole: return segment.revision;
    case LanguageRole:
        if (segment.kind != Segment::Kind::code && segment.kind != Segment::Kind::large)
            return QString();
        if (block.kind != MarkdownBlock::Kind::code)
            return QStringLiteral("text");
        return block.language && !block.language->isEmpty() ? *block.language : QStringLiteral("code");
    case CodeRole:
        if (segment.kind == Segment::Kind::large)
            return largeBlockText(block);
        return segment.kind == Segment::Kind::code ? block.text : QString();
    case SizeRole: return segment.kind == Segment::Kind::large ? byteCountText(segment.bytes) : QString();
    case PlainTextRole: {
        if (segment.kind != Segment::Kind::text)
            return QString();
        // One line for each inline source; ChatMarkdownLayout counts these lines when it estimates
        // a text segment's height.
        QStringList lines;
        for (qsizetype i = segment.firstBlock; i < segment.firstBlock + segment.blockCount; ++i) {
            const QStringList sources = MarkdownRenderCache::inlineSources(blocks[i]);
            lines += sources;
        }
        return lines.join(QLatin1Char('\n'));
    }
    default: break;
    }
    // The remaining roles read the media reference, so a media block without one gets an invalid
    // value, as other kinds of segment do.
    if (segment.kind != Segment::Kind::media || !block.media)
        return {};
    const ChatMediaRef& ref = *block.media;
    switch (role) {
    case MediaUrlRole: return ref.url;
    case MediaKindRole: return rawValue(ref.kind);
    case MediaTitleRole: return ref.title;
    case MediaRemoteRole: return ref.isRemote();
    case MediaLocalPathRole: return ref.url.isLocalFile() ? ref.url.toLocalFile() : QString();
    case AccessibleTextRole: {
        const char* prefix = ref.kind == ChatMediaKind::image ? "Image " : ref.kind == ChatMediaKind::video ? "Video " : "File ";
        return QString::fromLatin1(prefix) + ref.title;
    }
    default: return {};
    }
}

QHash<int, QByteArray> ChatMarkdownModel::roleNames() const
{
    // ChatMarkdownLayout takes these once from a temporary model, so they must not depend on an
    // instance's state.
    return {{KindRole, "kind"},           {RevisionRole, "revision"},         {LanguageRole, "language"},
            {CodeRole, "code"},           {MediaUrlRole, "mediaUrl"},         {MediaKindRole, "mediaKind"},
            {MediaTitleRole, "mediaTitle"}, {MediaRemoteRole, "mediaRemote"}, {MediaLocalPathRole, "mediaLocalPath"},
            {AccessibleTextRole, "accessibleText"}, {PlainTextRole, "plainText"}, {SizeRole, "size"}};
}

// Names one state of one segment. The address keeps documents written by different models apart,
// and revisions come from a counter that the model's segments share. For first block 3 and
// revision 7 the stamp ends in "/3/7".
QString ChatMarkdownModel::renderStamp(const Segment& segment, quint64 revision) const
{
    return QStringLiteral("%1/%2/%3").arg(quintptr(this)).arg(segment.firstBlock).arg(revision);
}

void ChatMarkdownModel::render(QQuickTextDocument* target, int row)
{
    if (!target || !target->textDocument())
        return;
    QTextDocument* document = target->textDocument();
    if (row < 0 || row >= m_segments.size() || m_segments[row].kind != Segment::Kind::text) {
        document->clear();
        // Without this a later render() could take the emptied document for one that still holds
        // its stable blocks.
        document->setProperty(kRenderedProperty, QVariant());
        return;
    }
    // stableBlocks compares only the last two revisions. A document that missed one, say it shows
    // 5 while previousRevision is 6, has another stamp and is written whole.
    const Segment& segment = m_segments[row];
    // A document that shows this segment's last revision keeps the blocks that did not
    // change since; anything else is written from the start.
    const bool follows = segment.stableBlocks > 0
                         && document->property(kRenderedProperty).toString() == renderStamp(segment, segment.previousRevision);
    buildChatMarkdownDocument(document, m_cache.parsed().sliced(segment.firstBlock, segment.blockCount), m_cache, style(),
                              follows ? segment.stableBlocks : 0);
    document->setProperty(kRenderedProperty, renderStamp(segment, segment.revision));
}

QVariantList ChatMarkdownModel::decorations(QQuickTextDocument* target) const
{
    return target ? chatMarkdownDecorations(target->textDocument()) : QVariantList();
}

// Writes a text row into a new document that the caller owns. It is always written whole and
// carries no stamp; a row of another kind or out of range gives an empty document.
std::unique_ptr<QTextDocument> ChatMarkdownModel::buildDocument(int row)
{
    auto document = std::make_unique<QTextDocument>();
    if (row >= 0 && row < m_segments.size() && m_segments[row].kind == Segment::Kind::text) {
        const Segment& segment = m_segments[row];
        buildChatMarkdownDocument(document.get(), m_cache.parsed().sliced(segment.firstBlock, segment.blockCount), m_cache, style());
    }
    return document;
}

} // namespace qv
