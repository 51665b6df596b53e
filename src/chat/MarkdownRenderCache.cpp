#include "MarkdownRenderCache.h"

#include <QSet>

namespace qv {

QStringList MarkdownRenderCache::inlineSources(const MarkdownBlock& block)
{
    switch (block.kind) {
    case MarkdownBlock::Kind::paragraph:
    case MarkdownBlock::Kind::heading:
    case MarkdownBlock::Kind::quote: return {block.text};
    case MarkdownBlock::Kind::list: return block.items;
    case MarkdownBlock::Kind::code:
    case MarkdownBlock::Kind::media:
    case MarkdownBlock::Kind::rule: break;
    }
    return {};
}

const QList<MarkdownBlock>& MarkdownRenderCache::blocks(const QString& text)
{
    if (m_source && *m_source == text)
        return m_parser.blocks();
    m_source = text;
    // A text that grows replaces only the blocks after the last complete line's closed ones:
    // their rendered texts are the only ones that can fall out of use.
    const qsizetype closedBefore = m_parser.closedBlockCount();
    QSet<QString> replaced;
    const QList<MarkdownBlock>& before = m_parser.blocks();
    for (qsizetype i = closedBefore; i < before.size(); ++i) {
        for (const QString& source : inlineSources(before[i]))
            replaced.insert(source);
    }
    const QList<MarkdownBlock>& after = m_parser.parse(text);
    ++m_parses;
    const qsizetype from = m_parser.firstChangedBlock();
    if (from < closedBefore) {
        // The text changed before its end: keep what any block still uses.
        QSet<QString> used;
        for (const MarkdownBlock& block : after) {
            for (const QString& source : inlineSources(block))
                used.insert(source);
        }
        for (auto it = m_inlineBySource.begin(); it != m_inlineBySource.end();)
            it = used.contains(it.key()) ? std::next(it) : m_inlineBySource.erase(it);
        return after;
    }
    for (qsizetype i = from; i < after.size() && !replaced.isEmpty(); ++i) {
        for (const QString& source : inlineSources(after[i]))
            replaced.remove(source);
    }
    // A dropped text that a kept block also shows is only rendered again if that block is.
    for (const QString& source : std::as_const(replaced))
        m_inlineBySource.remove(source);
    return after;
}

std::optional<InlineText> MarkdownRenderCache::attributed(const QString& source)
{
    if (auto it = m_inlineBySource.constFind(source); it != m_inlineBySource.constEnd())
        return *it;
    ++m_renders;
    std::optional<InlineText> rendered = renderInlineMarkdown(source);
    if (rendered)
        m_inlineBySource.insert(source, *rendered);
    return rendered;
}

InlineText MarkdownRenderCache::inlineText(const QString& source)
{
    if (auto rendered = attributed(source))
        return std::move(*rendered);
    return InlineText::verbatim(source);
}

} // namespace qv
