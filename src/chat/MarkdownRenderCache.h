#pragma once

#include "chat/ChatInlineMarkdown.h"
#include "chat/MarkdownBlock.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// One markdown view's memory of its last parse and of the inline texts it rendered, so a
// streaming answer reads only its open tail again on each update and renders only the
// texts that changed. Belongs to one view on the main thread; never shared.
class MarkdownRenderCache {
public:
    // The blocks of `text`, parsed only when it differs from the last text, and then only
    // from its first block that can have changed. A new parse drops the rendered texts of
    // the blocks it replaced that no new block uses.
    const QList<MarkdownBlock>& blocks(const QString& text);
    const QList<MarkdownBlock>& parsed() const { return m_parser.blocks(); }
    // Blocks before this index of the last parse are those of the parse before it.
    qsizetype firstChangedBlock() const { return m_parser.firstChangedBlock(); }
    qsizetype resumedAt() const { return m_parser.resumedAt(); }
    // The rendered inline text of a block text, or none when it does not render (the caller
    // shows it verbatim; a failure is not remembered).
    std::optional<InlineText> attributed(const QString& source);
    // What a block text shows: its rendered text, or the text itself verbatim.
    InlineText inlineText(const QString& source);

    int parseCount() const { return m_parses; }
    int renderCount() const { return m_renders; }
    bool holds(const QString& source) const { return m_inlineBySource.contains(source); }
    qsizetype inlineEntries() const { return m_inlineBySource.size(); }

    // The texts of a block that are rendered inline: a paragraph's, heading's or quote's
    // text, each item of a list; none for code, media and rules.
    static QStringList inlineSources(const MarkdownBlock& block);

private:
    std::optional<QString> m_source;
    MarkdownStreamParser m_parser;
    QHash<QString, InlineText> m_inlineBySource;
    int m_parses = 0;
    int m_renders = 0;
};

} // namespace qv
