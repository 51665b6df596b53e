#include "ProtocolLineFramer.h"

#include <QStringDecoder>

#include <algorithm>

namespace qv {

ProtocolLineFramer::ProtocolLineFramer(qsizetype maximumFrameBytes) : m_maximum(std::max<qsizetype>(maximumFrameBytes, 1)) {}

std::optional<QString> ProtocolLineFramer::decodedFrame(QByteArrayView frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(frame);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void ProtocolLineFramer::fail()
{
    m_failed = true;
    m_buffer = QByteArray();
    m_searched = 0;
}

ProtocolLineFramer::Batch ProtocolLineFramer::ingest(QByteArrayView bytes)
{
    Batch batch;
    if (bytes.isEmpty() || m_failed)
        return batch;
    m_buffer.append(bytes);
    qsizetype start = 0;
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n', std::max(start, m_searched));
        if (newline < 0)
            break;
        const QByteArrayView frame = QByteArrayView(m_buffer).sliced(start, newline - start);
        if (frame.size() > m_maximum) {
            fail();
            batch.oversized = true;
            return batch;
        }
        if (auto text = decodedFrame(frame)) {
            batch.frames.append(*text);
            batch.bytes += frame.size();
        }
        start = newline + 1;
    }
    m_buffer.remove(0, start);
    m_searched = m_buffer.size();
    if (m_buffer.size() > m_maximum) {
        fail();
        batch.oversized = true;
    }
    return batch;
}

std::optional<QString> ProtocolLineFramer::finish(bool* oversized)
{
    *oversized = false;
    if (m_failed || m_buffer.isEmpty())
        return std::nullopt;
    std::optional<QString> last;
    if (m_buffer.size() > m_maximum)
        *oversized = true;
    else
        last = decodedFrame(m_buffer);
    m_buffer = QByteArray();
    m_searched = 0;
    return last;
}

} // namespace qv
