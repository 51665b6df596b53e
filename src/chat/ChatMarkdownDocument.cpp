#include "ChatMarkdownDocument.h"

#include "chat/MarkdownRenderCache.h"
#include "ui/kit/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace qv {

namespace {

constexpr double kBlockSpacing = 8;
// Marks the empty block of a horizontal rule.
constexpr int kRuleProperty = QTextFormat::UserProperty + 1;
constexpr double kLineSpacing = 3;

QTextCharFormat textFormat(const ChatMarkdownStyle& style, double size, QFont::Weight weight, const QColor& color)
{
    QTextCharFormat format;
    format.setFont(interfaceFont(style.family, size, weight));
    format.setForeground(color);
    return format;
}

void insertInline(QTextCursor& cursor, const InlineText& text, const QTextCharFormat& base, const ChatMarkdownStyle& style)
{
    for (const InlineRun& run : text.runs) {
        QTextCharFormat format = base;
        if (run.styles & inlineStrong)
            format.setFontWeight(QFont::Bold);
        if (run.styles & inlineEmphasis)
            format.setFontItalic(true);
        if (run.styles & inlineStrikethrough)
            format.setFontStrikeOut(true);
        if (run.styles & inlineCode) {
            format.setFontFamilies({style.monospaceFamily});
            format.setFontFixedPitch(true);
        }
        if (!run.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link);
            format.setForeground(style.link);
            format.setFontUnderline(true);
        }
        cursor.insertText(run.text, format);
    }
}

QTextBlockFormat blockFormat(bool first, double extraTop, double lineSpacing)
{
    QTextBlockFormat format;
    format.setTopMargin(first ? 0 : kBlockSpacing + extraTop);
    if (lineSpacing > 0)
        format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    return format;
}

} // namespace

void buildChatMarkdownDocument(QTextDocument* document, const QList<MarkdownBlock>& blocks, MarkdownRenderCache& cache,
                               const ChatMarkdownStyle& style, qsizetype keepBlocks)
{
    // Each document block remembers which answer block wrote it, so a later build can keep
    // the ones in front and replace only the rest.
    QTextBlock lastKept;
    if (keepBlocks > 0) {
        lastKept = document->lastBlock();
        while (lastKept.isValid() && lastKept.userState() >= keepBlocks)
            lastKept = lastKept.previous();
    }
    // Edits in place would otherwise pile up as undo steps nobody can take.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    bool first = true;
    // The document opens with one empty block: the first block of the answer takes it rather
    // than leaving it empty.
    bool reuse = true;
    qsizetype from = 0;
    if (lastKept.isValid() && lastKept.userState() == keepBlocks - 1) {
        const QTextBlockFormat keptFormat = lastKept.blockFormat();
        const QTextCharFormat keptChars = lastKept.charFormat();
        cursor.beginEditBlock();
        cursor.setPosition(lastKept.position() + lastKept.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // The block left at the end is merged with the last removed one and may have taken
        // its state: it is the kept block again.
        cursor.setBlockFormat(keptFormat);
        cursor.setBlockCharFormat(keptChars);
        cursor.block().setUserState(int(keepBlocks - 1));
        first = false;
        reuse = false;
        from = keepBlocks;
    } else {
        document->clear();
        document->setDocumentMargin(0);
        cursor = QTextCursor(document);
        cursor.beginEditBlock();
    }
    qsizetype current = from;
    auto startBlock = [&](const QTextBlockFormat& format, const QTextCharFormat& chars) {
        if (reuse) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(chars);
        } else {
            cursor.insertBlock(format, chars);
        }
        cursor.block().setUserState(int(current));
        first = false;
        reuse = false;
    };

    const QTextCharFormat body = textFormat(style, 13, QFont::Normal, style.body);
    for (; current < blocks.size(); ++current) {
        const MarkdownBlock& block = blocks[current];
        switch (block.kind) {
        case MarkdownBlock::Kind::paragraph:
            startBlock(blockFormat(first, 0, kLineSpacing), body);
            insertInline(cursor, cache.inlineText(block.text), body, style);
            break;
        case MarkdownBlock::Kind::heading: {
            const double size = block.level == 1 ? 17 : block.level == 2 ? 15 : 13.5;
            const QTextCharFormat heading = textFormat(style, size, QFont::DemiBold, style.primary);
            startBlock(blockFormat(first, 4, 0), heading);
            insertInline(cursor, cache.inlineText(block.text), heading, style);
            break;
        }
        case MarkdownBlock::Kind::list: {
            QTextListFormat listFormat;
            listFormat.setStyle(block.ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
            listFormat.setIndent(1);
            // The marker is drawn in the block's own character format; the item's text
            // carries its formats on each run.
            QTextCharFormat marker = textFormat(style, 13, block.ordered ? QFont::Normal : QFont::Bold, style.secondary);
            QTextList* list = nullptr;
            for (qsizetype i = 0; i < block.items.size(); ++i) {
                QTextBlockFormat item = blockFormat(first, 0, kLineSpacing);
                if (i > 0)
                    item.setTopMargin(3);
                startBlock(item, marker);
                if (!list)
                    list = cursor.createList(listFormat);
                else
                    list->add(cursor.block());
                insertInline(cursor, cache.inlineText(block.items[i]), body, style);
            }
            break;
        }
        case MarkdownBlock::Kind::quote: {
            const QTextCharFormat quote = textFormat(style, 13, QFont::Normal, style.secondary);
            QTextBlockFormat format = blockFormat(first, 0, kLineSpacing);
            format.setProperty(QTextFormat::BlockQuoteLevel, 1);
            format.setLeftMargin(12);
            startBlock(format, quote);
            insertInline(cursor, cache.inlineText(block.text), quote, style);
            break;
        }
        case MarkdownBlock::Kind::rule: {
            // An empty line that the view draws its divider across (the document's own ruler
            // takes no colour of ours).
            QTextBlockFormat rule = blockFormat(first, 2, 0);
            rule.setBottomMargin(2);
            rule.setProperty(kRuleProperty, true);
            QTextCharFormat small = body;
            small.setFont(interfaceFont(style.family, 4));
            startBlock(rule, small);
            break;
        }
        case MarkdownBlock::Kind::code:
        case MarkdownBlock::Kind::media: break; // segments of their own
        }
    }
    cursor.endEditBlock();
}

} // namespace qv

namespace qv {

QVariantList chatMarkdownDecorations(QTextDocument* document)
{
    QVariantList out;
    QAbstractTextDocumentLayout* layout = document ? document->documentLayout() : nullptr;
    if (!layout)
        return out;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const bool quote = format.hasProperty(QTextFormat::BlockQuoteLevel);
        const bool rule = format.boolProperty(kRuleProperty);
        if (!quote && !rule)
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        QVariantMap item;
        item.insert(QStringLiteral("kind"), quote ? QStringLiteral("quote") : QStringLiteral("rule"));
        if (quote) {
            // The bar runs beside the text lines, not the spacing above them.
            const double top = rect.top() + format.topMargin();
            item.insert(QStringLiteral("x"), rect.left());
            item.insert(QStringLiteral("y"), top);
            item.insert(QStringLiteral("height"), rect.bottom() - format.bottomMargin() - top);
        } else {
            item.insert(QStringLiteral("x"), 0.0);
            item.insert(QStringLiteral("y"), rect.top() + format.topMargin() + (rect.height() - format.topMargin() - format.bottomMargin()) / 2);
            item.insert(QStringLiteral("height"), 1.0);
        }
        out.append(item);
    }
    return out;
}

} // namespace qv
