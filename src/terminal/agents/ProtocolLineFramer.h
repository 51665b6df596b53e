#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

// Cuts a byte stream into protocol lines: every line feed ends one frame. A carriage return
// before it stays part of the frame; empty frames and frames that are not valid UTF-8 are
// dropped. A frame (or an unterminated rest) longer than the maximum is a protocol failure,
// after which the framer takes nothing more.
//
// Only bytes not yet looked at are searched, so a long frame arriving in many reads costs
// one pass.
class ProtocolLineFramer {
public:
    explicit ProtocolLineFramer(qsizetype maximumFrameBytes);

    struct Batch {
        QStringList frames;
        qsizetype bytes = 0; // the frames' total length in bytes
        bool oversized = false;
    };

    Batch ingest(QByteArrayView bytes);
    // The unterminated rest at the end of the stream, as a last frame when it is one; sets
    // `oversized` when it is too long. Leaves the framer empty.
    std::optional<QString> finish(bool* oversized);

    bool hasFailed() const { return m_failed; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }
    qsizetype maximumFrameBytes() const { return m_maximum; }

private:
    static std::optional<QString> decodedFrame(QByteArrayView frame);
    void fail();

    qsizetype m_maximum;
    QByteArray m_buffer;
    qsizetype m_searched = 0; // bytes of m_buffer known to hold no line feed
    bool m_failed = false;
};

} // namespace qv
