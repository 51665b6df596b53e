// The MJPEG parser fed a stream in pieces whose sizes the input chooses: it never holds more
// than its buffer limit, every frame is a piece of the stream after the one before it, and a
// frame that does not run from a start to an end marker was framed by a length right after a
// header block.
#include "panes/simulator/MJPEGFrameParser.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first bytes choose the piece sizes; small limits let short inputs reach them.
    const size_t seeds = std::min<size_t>(size / 2, 8);
    const QByteArray stream(reinterpret_cast<const char*>(data + seeds), qsizetype(size - seeds));
    qv::MJPEGFrameParser::Limits limits;
    if (data[0] & 1) {
        limits.maximumFrameBytes = 64;
        limits.maximumBufferBytes = 96;
    }
    qsizetype searchFrom = 0;
    bool broken = false;
    qv::MJPEGFrameParser parser(limits, [&](QByteArray frame) {
        const bool markers = frame.startsWith("\xFF\xD8") && frame.endsWith("\xFF\xD9");
        for (qsizetype at = stream.indexOf(frame, searchFrom); at >= 0; at = stream.indexOf(frame, at + 1)) {
            if (markers || (at >= 4 && stream.mid(at - 4, 4) == "\r\n\r\n")) {
                searchFrom = at + frame.size();
                return;
            }
        }
        broken = true;
    }, [](qv::MJPEGFrameParser::Failure) {});

    qsizetype at = 0;
    for (size_t i = 0; at < stream.size(); ++i) {
        const qsizetype piece = 1 + qsizetype(data[i % seeds]) * (data[i % seeds] & 0x80 ? 257 : 1);
        parser.append(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
        at += piece;
        if (parser.bufferedBytes() > limits.maximumBufferBytes || broken) {
            std::fprintf(stderr, "buffered %lld, frame out of order or unframed: %d\n", qlonglong(parser.bufferedBytes()), broken);
            std::abort();
        }
    }
    return 0;
}
