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
        return m_parsed;
    m_source = text;
    m_parsed = MarkdownBlock::parse(text);
    ++m_parses;
    QSet<QString> used;
    for (const MarkdownBlock& block : std::as_const(m_parsed)) {
        for (const QString& source : inlineSources(block))
            used.insert(source);
    }
    for (auto it = m_inlineBySource.begin(); it != m_inlineBySource.end();) {
        if (used.contains(it.key()))
            ++it;
        else
            it = m_inlineBySource.erase(it);
    }
    return m_parsed;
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
