#include "chat/TextLineSpacing.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace qv {

void TextLineSpacing::setDocument(QQuickTextDocument* document)
{
    if (m_document == document)
        return;
    disconnect(m_contents);
    m_document = document;
    if (document && document->textDocument())
        m_contents = connect(document->textDocument(), &QTextDocument::contentsChange, this,
                             [this](int position, int, int added) { apply(position, position + added); });
    apply();
    emit documentChanged();
}

void TextLineSpacing::setExtra(qreal extra)
{
    if (qFuzzyCompare(m_extra, extra))
        return;
    m_extra = extra;
    apply();
    emit extraChanged();
}

void TextLineSpacing::apply(int from, int to)
{
    // Formatting the blocks changes the document's contents too; that change is our own.
    if (m_applying || !m_document || !m_document->textDocument())
        return;
    m_applying = true;
    // Only the blocks that changed: reformatting the others would lay them all out again.
    QTextCursor cursor(m_document->textDocument());
    if (to < 0) {
        cursor.select(QTextCursor::Document);
    } else {
        cursor.setPosition(std::min(from, m_document->textDocument()->characterCount() - 1));
        cursor.setPosition(std::min(to, m_document->textDocument()->characterCount() - 1), QTextCursor::KeepAnchor);
    }
    QTextBlockFormat format;
    format.setLineHeight(m_extra, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    m_applying = false;
}

} // namespace qv
