// A child's output arrives in reads of any size: framing it in arbitrary chunks must give
// exactly the frames, and the same verdict on oversized frames, as framing it whole by the
// plain rules.
#include "terminal/agents/ProtocolLineFramer.h"

#include <QStringDecoder>

#include <cstdlib>

namespace {

struct Verdict {
    QStringList frames;
    bool oversized = false;
    std::optional<QString> last;
};

// The rules, applied to the whole stream at once.
Verdict reference(const QByteArray& stream, qsizetype maximum)
{
    Verdict verdict;
    qsizetype start = 0;
    for (;;) {
        const qsizetype newline = stream.indexOf('\n', start);
        if (newline < 0)
            break;
        const QByteArray frame = stream.mid(start, newline - start);
        if (frame.size() > maximum) {
            verdict.oversized = true;
            return verdict;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(frame);
        if (!frame.isEmpty() && !decoder.hasError())
            verdict.frames.append(text);
        start = newline + 1;
    }
    const QByteArray rest = stream.mid(start);
    if (rest.size() > maximum) {
        verdict.oversized = true;
    } else if (!rest.isEmpty()) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(rest);
        if (!decoder.hasError())
            verdict.last = text;
    }
    return verdict;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // First byte: the frame limit; the next eight: the sizes of the reads, in turn.
    if (size < 9)
        return 0;
    const qsizetype maximum = 1 + data[0] % 48;
    const uint8_t* splits = data + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 9), qsizetype(size - 9));

    qv::ProtocolLineFramer framer(maximum);
    Verdict chunked;
    qsizetype offset = 0;
    for (int turn = 0; offset < stream.size(); ++turn) {
        const qsizetype length = std::min<qsizetype>(1 + splits[turn % 8] % 32, stream.size() - offset);
        const auto batch = framer.ingest(QByteArrayView(stream).sliced(offset, length));
        chunked.frames += batch.frames;
        chunked.oversized |= batch.oversized;
        offset += length;
    }
    if (!chunked.oversized) {
        bool oversizedAtEnd = false;
        chunked.last = framer.finish(&oversizedAtEnd);
        chunked.oversized = oversizedAtEnd;
    }

    const Verdict whole = reference(stream, maximum);
    if (chunked.oversized != whole.oversized)
        std::abort();
    // A stream that fails may fail earlier when read in chunks (an unterminated rest
    // outgrows the limit before its line feed arrives); the frames before it still agree.
    if (whole.oversized) {
        if (chunked.frames != whole.frames.mid(0, chunked.frames.size()))
            std::abort();
        return 0;
    }
    if (chunked.frames != whole.frames || chunked.last != whole.last)
        std::abort();
    return 0;
}
