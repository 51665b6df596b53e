#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace qv {

// Cuts the byte stream of a multipart MJPEG response into whole JPEG frames, whatever the
// chunks it arrives in. A part is framed by its Content-Length when its header block ends
// within 1024 bytes of the position and names a length of at least 1; otherwise by the JPEG
// start and end markers. Memory is bounded: a part longer than `maximumFrameBytes`, or an
// append that would hold more than `maximumBufferBytes`, empties the buffer and is reported.
//
// Not thread-safe; callbacks run inside `append`, on its caller's thread.
class MJPEGFrameParser {
public:
    struct Limits {
        qsizetype maximumFrameBytes = 12 * 1024 * 1024;
        qsizetype maximumBufferBytes = 13 * 1024 * 1024;
        bool operator==(const Limits&) const = default;
    };
    enum class Failure { frameTooLarge, bufferTooLarge };

    MJPEGFrameParser(Limits limits, std::function<void(QByteArray)> emitFrame,
                     std::function<void(Failure)> onFailure = {});

    void append(QByteArrayView bytes);

    qsizetype bufferedBytes() const { return m_buffer.size(); }

    // The value of the first "content-length:" in the block, any letter case, as a base-10
    // integer of ASCII digits; nothing when absent or unreadable.
    static std::optional<qint64> contentLength(QByteArrayView headerBlock);

    static constexpr qsizetype kHeaderWindow = 1024;

private:
    void drain();

    QByteArray m_buffer;
    std::function<void(QByteArray)> m_emit;
    Limits m_limits;
    std::function<void(Failure)> m_onFailure;
    // Where the marker scan of the part at the front of the buffer left off, when the way that
    // part is framed can no longer change: more bytes only extend the scan, so it resumes there
    // and a frame arriving a byte at a time is scanned once, not once per byte.
    struct MarkerScan {
        qsizetype start = -1; // the start marker found, or -1
        qsizetype searched = 0;
    };
    std::optional<MarkerScan> m_scan;
    // The part at the front whose header has been read, waiting for the rest of its body.
    struct PendingBody {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    std::optional<PendingBody> m_body;
};

} // namespace qv
