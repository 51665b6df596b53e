#include "StderrTail.h"

#include "SupervisedChildProcess.h"

#include <QRegularExpression>

namespace qv {

void StderrTail::append(QByteArrayView bytes)
{
    const QString decoded = m_decoder.decode(bytes);
    if (decoded.isEmpty())
        return;
    if (!m_markers.isEmpty())
        scanLines(decoded);
    m_text = cleaned(m_text + decoded);
    if (m_text.size() > kMaximumCharacters)
        m_text = m_text.right(kMaximumCharacters);
}

QStringList StderrTail::markedLines()
{
    if (!m_markers.isEmpty() && !m_line.isEmpty())
        scanLines(QStringLiteral("\n"));
    return m_marked;
}

QString StderrTail::cleaned(QString text) const
{
    text.remove(SupervisedChildProcess::controlSequencePattern());
    for (const QString& secret : m_redactions)
        text.replace(secret, QStringLiteral("[REDACTED]"));
    return text;
}

void StderrTail::scanLines(const QString& decoded)
{
    constexpr qsizetype kLongestLine = 16 * 1024;
    m_line += decoded;
    qsizetype start = 0;
    for (qsizetype end = m_line.indexOf(QLatin1Char('\n')); end >= 0; end = m_line.indexOf(QLatin1Char('\n'), start)) {
        const QStringView line = QStringView(m_line).sliced(start, end - start);
        start = end + 1;
        if (m_marked.size() >= kMaximumMarkedLines)
            continue;
        for (const QString& marker : m_markers) {
            if (line.contains(marker)) {
                m_marked.append(cleaned(line.left(kLongestLine).toString()).trimmed());
                break;
            }
        }
    }
    m_line.remove(0, start);
    // A line that never ends is only kept in part; its marker is likely near its start.
    if (m_line.size() > kLongestLine)
        m_line.truncate(kLongestLine);
}

} // namespace qv
