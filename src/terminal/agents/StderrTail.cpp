#include "StderrTail.h"

#include "SupervisedChildProcess.h"

#include <QRegularExpression>

namespace qv {

void StderrTail::append(QByteArrayView bytes)
{
    const QString decoded = m_decoder.decode(bytes);
    if (decoded.isEmpty())
        return;
    m_text += decoded;
    m_text.remove(SupervisedChildProcess::controlSequencePattern());
    for (const QString& secret : m_redactions)
        m_text.replace(secret, QStringLiteral("[REDACTED]"));
    if (m_text.size() > kMaximumCharacters)
        m_text = m_text.right(kMaximumCharacters);
}

} // namespace qv
