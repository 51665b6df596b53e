#include "chat/LargeTextPager.h"

#include <algorithm>

namespace qv {

void LargeTextPager::setText(const QString& text)
{
    if (text == m_text)
        return;
    // A text that grew keeps every line before the last one it had.
    qsizetype keep = 0;
    if (m_lineStarts.size() > 1 && text.size() > m_text.size()
        && QStringView(text).first(m_lineStarts.back()) == QStringView(m_text).first(m_lineStarts.back()))
        keep = m_lineStarts.size() - 1;
    m_text = text;
    recount(keep);
    emit textChanged();
}

void LargeTextPager::setColumns(int columns)
{
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    recount(0);
    emit columnsChanged();
}

int LargeTextPager::lineCount() const
{
    return m_drawnBefore.isEmpty() ? 0 : m_drawnBefore.back();
}

int LargeTextPager::wrappedCount(qsizetype start, qsizetype end) const
{
    const qsizetype length = end - start;
    return length <= m_columns ? 1 : int((length + m_columns - 1) / m_columns);
}

void LargeTextPager::recount(qsizetype fromLine)
{
    if (fromLine == 0) {
        m_lineStarts = {0};
        m_drawnBefore = {0};
    } else {
        m_lineStarts.resize(fromLine);
        m_drawnBefore.resize(fromLine);
    }
    qsizetype start = m_lineStarts.back();
    while (true) {
        const qsizetype feed = m_text.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? m_text.size() : feed;
        m_drawnBefore.append(m_drawnBefore.back() + wrappedCount(start, end));
        if (feed < 0)
            break;
        start = feed + 1;
        m_lineStarts.append(start);
    }
    ++m_revision;
    emit linesChanged();
}

QString LargeTextPager::lines(int first, int count) const
{
    const int total = lineCount();
    first = std::max(0, first);
    const int last = count < 0 ? total : std::min(total, first + count);
    QString out;
    if (first >= last)
        return out;
    // The text line that holds drawn line `first`.
    qsizetype line = std::upper_bound(m_drawnBefore.begin(), m_drawnBefore.end(), first) - m_drawnBefore.begin() - 1;
    int drawn = first;
    const QStringView text(m_text);
    while (drawn < last && line + 1 < m_drawnBefore.size()) {
        const qsizetype start = m_lineStarts[line];
        const qsizetype end = line + 1 < m_lineStarts.size() ? m_lineStarts[line + 1] - 1 : m_text.size();
        QStringView body = text.sliced(start, end - start);
        if (body.endsWith(u'\r'))
            body.chop(1);
        for (int piece = drawn - m_drawnBefore[line]; piece < m_drawnBefore[line + 1] - m_drawnBefore[line] && drawn < last;
             ++piece, ++drawn) {
            if (drawn > first)
                out += u'\n';
            const qsizetype from = qsizetype(piece) * m_columns;
            if (from < body.size())
                out += body.sliced(from, std::min<qsizetype>(m_columns, body.size() - from));
        }
        ++line;
    }
    return out;
}

} // namespace qv
