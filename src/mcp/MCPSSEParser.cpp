#include "MCPSSEParser.h"

namespace qv {

MCPSSEParser::MCPSSEParser(qsizetype maximumBytes) : m_maximum(maximumBytes) {}

bool MCPSSEParser::feed(QByteArrayView bytes, QList<MCPSSEEvent>& events)
{
    if (m_failed)
        return false;
    m_fed += bytes.size();
    if (m_fed > m_maximum) {
        m_failed = true;
        m_line.clear();
        m_data.clear();
        return false;
    }
    if (m_atStart) {
        // The byte order mark may itself arrive split: hold the first bytes until it is
        // known whether they are one.
        m_line.append(bytes.data(), bytes.size());
        static constexpr QByteArrayView bom("\xEF\xBB\xBF");
        if (m_line.size() < bom.size() && bom.startsWith(m_line))
            return true;
        m_atStart = false;
        QByteArray held = std::exchange(m_line, {});
        if (held.startsWith(bom))
            held.remove(0, bom.size());
        scan(held, events);
        return true;
    }
    scan(bytes, events);
    return true;
}

void MCPSSEParser::scan(QByteArrayView bytes, QList<MCPSSEEvent>& events)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') {
            m_afterCR = false;
            continue;
        }
        if (c == '\n' && m_afterCR && i == start) {
            // The LF of a CR LF pair whose CR ended the line already.
            m_afterCR = false;
            start = i + 1;
            continue;
        }
        m_line.append(bytes.data() + start, i - start);
        processLine(m_line, events);
        m_line.clear();
        m_afterCR = c == '\r';
        start = i + 1;
    }
    m_line.append(bytes.data() + start, bytes.size() - start);
    if (start < bytes.size())
        m_afterCR = false;
}

void MCPSSEParser::processLine(QByteArrayView line, QList<MCPSSEEvent>& events)
{
    if (line.isEmpty()) {
        m_sawAnything = true;
        if (m_hasData) {
            if (m_data.endsWith('\n'))
                m_data.chop(1);
            events.append({m_type.isEmpty() ? QStringLiteral("message") : QString::fromUtf8(m_type),
                           QString::fromUtf8(m_data), m_lastEventID});
        }
        m_data.clear();
        m_type.clear();
        m_hasData = false;
        return;
    }
    if (line.startsWith(':')) {
        m_sawAnything = true;
        return;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView field = colon < 0 ? line : line.first(colon);
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    if (value.startsWith(' '))
        value = value.sliced(1);
    if (field == "data") {
        m_data.append(value.data(), value.size());
        m_data.append('\n');
        m_hasData = true;
    } else if (field == "event") {
        m_type = value.toByteArray();
    } else if (field == "id") {
        if (!value.contains('\0')) {
            m_lastEventID = QString::fromUtf8(value);
            m_sawID = true;
        }
    } else if (field == "retry") {
        bool digits = !value.isEmpty();
        for (char c : value)
            digits = digits && c >= '0' && c <= '9';
        if (digits)
            m_retry = value.toLongLong();
    }
}

} // namespace qv
