/*
 * Collects bytes in one buffer and hands out a copy of each complete JPEG. The size check in
 * append comes first, then drain walks the buffer part by part and drops what it consumed at the
 * end. A part still incomplete can leave a note in m_body or m_scan, with offsets from the
 * buffer's front, and the next drain goes on from there. The frame callback must not call append,
 * since drain is still reading the buffer.
 */
#include "MJPEGFrameParser.h"

#include <QString>

namespace qv {

namespace {

constexpr QByteArrayView kTerminator("\r\n\r\n");
constexpr QByteArrayView kStartMarker("\xFF\xD8");
constexpr QByteArrayView kEndMarker("\xFF\xD9");

} // namespace

MJPEGFrameParser::MJPEGFrameParser(Limits limits, std::function<void(QByteArray)> emitFrame,
                                   std::function<void(Failure)> onFailure)
    : m_emit(std::move(emitFrame)), m_limits(limits), m_onFailure(std::move(onFailure))
{
}

void MJPEGFrameParser::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // Subtracting instead of adding avoids overflow, and the first test keeps the difference from
    // going negative. With a limit of 100 and 90 bytes held, 10 more fit and 11 do not.
    if (m_buffer.size() > m_limits.maximumBufferBytes || m_limits.maximumBufferBytes - m_buffer.size() < bytes.size()) {
        m_buffer = QByteArray();
        m_scan.reset();
        m_body.reset();
        if (m_onFailure)
            m_onFailure(Failure::bufferTooLarge);
        return;
    }
    m_buffer.append(bytes.data(), bytes.size());
    drain();
}

void MJPEGFrameParser::drain()
{
    const QByteArrayView all(m_buffer);
    const qsizetype size = all.size();
    qsizetype p = 0;
    while (p < size) {
        // A header read before: only the body's length matters now.
        if (p == 0 && m_body) {
            if (size - m_body->start < m_body->length)
                return;
            const PendingBody body = *std::exchange(m_body, std::nullopt);
            QByteArray frame = all.sliced(body.start, body.length).toByteArray();
            p = body.start + body.length;
            m_emit(std::move(frame));
            continue;
        }
        std::optional<MarkerScan> resume;
        bool settled = false; // whether later bytes can still change how this part is framed
        if (p == 0 && m_scan) {
            resume = m_scan;
            settled = true;
        } else {
            const qsizetype windowEnd = std::min(p + kHeaderWindow, size);
            const qsizetype found = all.sliced(p, windowEnd - p).indexOf(kTerminator);
            if (found >= 0) {
                const qsizetype t = p + found;
                const std::optional<qint64> length = contentLength(all.sliced(p, t - p));
                if (length && *length >= 1) {
                    if (*length > m_limits.maximumFrameBytes) {
                        m_buffer = QByteArray();
                        m_scan.reset();
                        m_body.reset();
                        if (m_onFailure)
                            m_onFailure(Failure::frameTooLarge);
                        return;
                    }
                    const qsizetype body = t + kTerminator.size();
                    if (size - body < *length) {
                        m_body = PendingBody{body, qsizetype(*length)};
                        break;
                    }
                    QByteArray frame = all.sliced(body, qsizetype(*length)).toByteArray();
                    p = body + qsizetype(*length);
                    m_emit(std::move(frame));
                    continue;
                }
                settled = true;
            } else {
                // Only a full window rules a header out. With 500 bytes and no header end yet, the
                // next bytes may still bring a length, so no scan is saved and the next drain
                // looks for the header again.
                settled = windowEnd - p == kHeaderWindow;
            }
        }
        m_scan.reset();

        qsizetype start = resume ? resume->start : -1;
        // Goes back one byte because a marker can be split between appends: with 10 bytes
        // searched, 0xFF may be byte 9 and 0xD8 byte 10.
        if (start < 0)
            start = all.indexOf(kStartMarker, resume ? std::max(p, resume->searched - 1) : p);
        if (start < 0) {
            if (settled)
                m_scan = MarkerScan{-1, size};
            break;
        }
        const qsizetype end = all.indexOf(kEndMarker, resume ? std::max(start + 2, resume->searched - 1) : start + 2);
        if (end < 0) {
            if (settled)
                m_scan = MarkerScan{start, size};
            break;
        }
        QByteArray frame = all.sliced(start, end + 2 - start).toByteArray();
        p = end + 2;
        m_emit(std::move(frame));
    }
    if (p > 0) {
        // Removed once per drain, not once per frame, so the remaining bytes move only once. With
        // 3000 bytes consumed, a body noted at 3100 now starts at 100.
        m_buffer.remove(0, p);
        if (m_body)
            m_body->start -= p;
        if (m_scan) {
            m_scan->searched -= p;
            if (m_scan->start >= 0)
                m_scan->start -= p;
        }
    }
}

std::optional<qint64> MJPEGFrameParser::contentLength(QByteArrayView headerBlock)
{
    const QString text = QString::fromUtf8(headerBlock).toLower();
    static const QString kName = QStringLiteral("content-length:");
    const qsizetype at = text.indexOf(kName);
    if (at < 0)
        return std::nullopt;
    qsizetype i = at + kName.size();
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    qsizetype j = i;
    bool ascii = true;
    // Takes the whole run of number characters, so a run with a non-ASCII digit is refused and not
    // cut short. "12; x" gives 12, while "-5" or a number too large for qint64 gives nothing.
    while (j < text.size() && text.at(j).isNumber()) {
        ascii = ascii && text.at(j) >= u'0' && text.at(j) <= u'9';
        ++j;
    }
    if (j == i || !ascii)
        return std::nullopt;
    bool ok = false;
    const qint64 value = QStringView(text).sliced(i, j - i).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace qv
