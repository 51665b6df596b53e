#include "chat/PlainTextFeed.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace qv {

void PlainTextFeed::setDocument(QQuickTextDocument* document)
{
    if (m_document == document)
        return;
    m_document = document;
    replace();
    emit documentChanged();
}

void PlainTextFeed::setExtra(qreal extra)
{
    if (qFuzzyCompare(m_extra, extra))
        return;
    m_extra = extra;
    replace();
    emit extraChanged();
}

void PlainTextFeed::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    QTextDocument* document = m_document ? m_document->textDocument() : nullptr;
    if (document && !m_shown.isEmpty() && text.size() > m_shown.size() && text.startsWith(m_shown)) {
        // New blocks take the format of the block they split from: the spacing carries on.
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringView(text).sliced(m_shown.size()).toString());
        m_shown = text;
    } else {
        replace();
    }
    emit textChanged();
}

void PlainTextFeed::replace()
{
    QTextDocument* document = m_document ? m_document->textDocument() : nullptr;
    if (!document)
        return;
    // Appends in place would otherwise pile up as undo steps nobody can take.
    document->setUndoRedoEnabled(false);
    document->setPlainText(m_text);
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(m_extra, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    m_shown = m_text;
}

} // namespace qv
