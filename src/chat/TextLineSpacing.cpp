#include "chat/TextLineSpacing.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace qv {

void TextLineSpacing::setDocument(QQuickTextDocument* document)
{
    if (m_document == document)
        return;
    disconnect(m_contents);
    m_document = document;
    if (document && document->textDocument())
        m_contents = connect(document->textDocument(), &QTextDocument::contentsChanged, this, &TextLineSpacing::apply);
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

void TextLineSpacing::apply()
{
    // Formatting the blocks changes the document's contents too; that change is our own.
    if (m_applying || !m_document || !m_document->textDocument())
        return;
    m_applying = true;
    QTextCursor cursor(m_document->textDocument());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(m_extra, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    m_applying = false;
}

} // namespace qv
