#include "ChatMarkdownModel.h"

#include "ui/kit/Fonts.h"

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

QList<ChatMarkdownModel::Segment> ChatMarkdownModel::segmentsOf(const QList<MarkdownBlock>& blocks)
{
    QList<Segment> segments;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const MarkdownBlock::Kind kind = blocks[i].kind;
        if (kind == MarkdownBlock::Kind::code || kind == MarkdownBlock::Kind::media) {
            segments.append(Segment{kind == MarkdownBlock::Kind::code ? Segment::Kind::code : Segment::Kind::media, i, 1, 0});
        } else if (!segments.isEmpty() && segments.back().kind == Segment::Kind::text
                   && segments.back().firstBlock + segments.back().blockCount == i) {
            ++segments.back().blockCount;
        } else {
            segments.append(Segment{Segment::Kind::text, i, 1, 0});
        }
    }
    return segments;
}

void ChatMarkdownModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    const QList<MarkdownBlock> blocks = m_cache.blocks(text);
    qsizetype firstChanged = 0;
    while (firstChanged < blocks.size() && firstChanged < m_blocks.size() && blocks[firstChanged] == m_blocks[firstChanged])
        ++firstChanged;
    m_blocks = blocks;

    QList<Segment> next = segmentsOf(blocks);
    // Segments that end before the first changed block are the same segments as before.
    qsizetype kept = 0;
    while (kept < next.size() && kept < m_segments.size() && next[kept].firstBlock + next[kept].blockCount <= firstChanged
           && next[kept].firstBlock == m_segments[kept].firstBlock && next[kept].blockCount == m_segments[kept].blockCount
           && next[kept].kind == m_segments[kept].kind)
        next[kept].revision = m_segments[kept].revision, ++kept;
    for (qsizetype i = kept; i < next.size(); ++i)
        next[i].revision = m_nextRevision++;

    const qsizetype oldCount = m_segments.size();
    const qsizetype common = std::min(oldCount, next.size());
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
        m_segments = next;
        endInsertRows();
    }
    emit textChanged();
}

void ChatMarkdownModel::restyle()
{
    for (Segment& segment : m_segments)
        segment.revision = m_nextRevision++;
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
    const MarkdownBlock& block = m_blocks[segment.firstBlock];
    switch (role) {
    case KindRole:
        return segment.kind == Segment::Kind::text   ? QStringLiteral("text")
               : segment.kind == Segment::Kind::code ? QStringLiteral("code")
                                                     : QStringLiteral("media");
    case RevisionRole: return segment.revision;
    case LanguageRole:
        if (segment.kind != Segment::Kind::code)
            return QString();
        return block.language && !block.language->isEmpty() ? *block.language : QStringLiteral("code");
    case CodeRole: return segment.kind == Segment::Kind::code ? block.text : QString();
    case PlainTextRole: {
        if (segment.kind != Segment::Kind::text)
            return QString();
        QStringList lines;
        for (qsizetype i = segment.firstBlock; i < segment.firstBlock + segment.blockCount; ++i) {
            const QStringList sources = MarkdownRenderCache::inlineSources(m_blocks[i]);
            lines += sources;
        }
        return lines.join(QLatin1Char('\n'));
    }
    default: break;
    }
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
    return {{KindRole, "kind"},           {RevisionRole, "revision"},         {LanguageRole, "language"},
            {CodeRole, "code"},           {MediaUrlRole, "mediaUrl"},         {MediaKindRole, "mediaKind"},
            {MediaTitleRole, "mediaTitle"}, {MediaRemoteRole, "mediaRemote"}, {MediaLocalPathRole, "mediaLocalPath"},
            {AccessibleTextRole, "accessibleText"}, {PlainTextRole, "plainText"}};
}

void ChatMarkdownModel::render(QQuickTextDocument* target, int row)
{
    if (!target || !target->textDocument())
        return;
    QTextDocument* document = target->textDocument();
    if (row < 0 || row >= m_segments.size() || m_segments[row].kind != Segment::Kind::text) {
        document->clear();
        return;
    }
    const Segment& segment = m_segments[row];
    buildChatMarkdownDocument(document, m_blocks.mid(segment.firstBlock, segment.blockCount), m_cache, style());
}

QVariantList ChatMarkdownModel::decorations(QQuickTextDocument* target) const
{
    return target ? chatMarkdownDecorations(target->textDocument()) : QVariantList();
}

std::unique_ptr<QTextDocument> ChatMarkdownModel::buildDocument(int row)
{
    auto document = std::make_unique<QTextDocument>();
    if (row >= 0 && row < m_segments.size() && m_segments[row].kind == Segment::Kind::text) {
        const Segment& segment = m_segments[row];
        buildChatMarkdownDocument(document.get(), m_blocks.mid(segment.firstBlock, segment.blockCount), m_cache, style());
    }
    return document;
}

} // namespace qv
