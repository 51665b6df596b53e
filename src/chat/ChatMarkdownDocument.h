#pragma once

#include "chat/MarkdownBlock.h"

#include <QColor>
#include <QString>
#include <QVariantList>

class QTextDocument;

namespace qv {

class MarkdownRenderCache;

// Fonts and colours of a run of text blocks in an answer.
struct ChatMarkdownStyle {
    QString family;
    QString monospaceFamily;
    // Paragraphs and list items: the caller's colour, else the primary text colour.
    QColor body;
    QColor primary;
    QColor secondary;
    QColor stroke;
    QColor separator;
    QColor link;

    bool operator==(const ChatMarkdownStyle&) const = default;
};

// Writes text blocks (paragraphs, headings, lists, quotes, rules) into a document with
// QTextCursor, replacing what it held. Inline texts come from the cache; nothing is parsed
// as HTML, so the document holds only text, the five inline styles and link anchors.
// `keepBlocks`: the document was last written by this function from blocks whose first
// `keepBlocks` are these ones in the same style; what they wrote stays (and keeps its
// layout) and only the rest is replaced. The result is the same as writing all anew.
void buildChatMarkdownDocument(QTextDocument* document, const QList<MarkdownBlock>& blocks,
                               MarkdownRenderCache& cache, const ChatMarkdownStyle& style, qsizetype keepBlocks = 0);

// Where a laid-out document wants the view to draw a quote's bar or a rule's line: maps of
// "kind" ("quote" or "rule"), "x", "y" and "height" in the document's coordinates.
QVariantList chatMarkdownDecorations(QTextDocument* document);

} // namespace qv
