// The MJPEG parser over whole streams and the same streams cut into pieces: framing by
// Content-Length and by markers, the header window, and the memory limits.
#include "panes/simulator/MJPEGFrameParser.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// A JPEG-shaped body: the start marker, filler with no FF byte, the end marker.
QByteArray jpeg(qsizetype filler, char seed = 'a')
{
    // Gives filler + 4 bytes in all, which the limit test counts on to build a body of an exact
    // size.
    return QByteArray("\xFF\xD8", 2) + QByteArray(filler, seed) + QByteArray("\xFF\xD9", 2);
}

// Takes the headers without a final line break and adds the blank line itself. The line break
// after the body belongs to the multipart framing and is not counted in Content-Length.
QByteArray part(const QByteArray& headers, const QByteArray& body)
{
    return "--frame\r\n" + headers + "\r\n\r\n" + body + "\r\n";
}

QByteArray lengthPart(const QByteArray& body)
{
    return part("Content-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(body.size()), body);
}

struct ParserRun {
    QList<QByteArray> frames;
    QList<MJPEGFrameParser::Failure> failures;
    // How many frames had been emitted after each append.
    QList<qsizetype> framesAfterAppend;
};

// Sends the chunks through a single parser, so state left by one append is there for the next. The
// callbacks run inside append(), which is why the frame count can be read right after it.
ParserRun feed(const QList<QByteArray>& chunks, MJPEGFrameParser::Limits limits = {})
{
    ParserRun run;
    MJPEGFrameParser parser(limits, [&](QByteArray f) { run.frames.append(std::move(f)); },
                            [&](MJPEGFrameParser::Failure f) { run.failures.append(f); });
    for (const QByteArray& chunk : chunks) {
        parser.append(chunk);
        run.framesAfterAppend.append(run.frames.size());
    }
    return run;
}

// The last piece may be shorter, and an empty stream gives no pieces. The size must be above zero
// or the loop would never advance.
QList<QByteArray> pieces(const QByteArray& stream, qsizetype size)
{
    QList<QByteArray> out;
    for (qsizetype i = 0; i < stream.size(); i += size)
        out.append(stream.mid(i, size));
    return out;
}

} // namespace

TEST(MJPEGFrameParserTest, FramesDoNotDependOnHowTheStreamIsCut)
{
    const QByteArray a = jpeg(300, 'a'), b = jpeg(20, 'b'), c = jpeg(5000, 'c');
    // A JPEG whose embedded thumbnail ends early: only its length frames it whole.
    const QByteArray nested = QByteArray("\xFF\xD8xx\xFF\xD8yy\xFF\xD9zz", 12) + QByteArray("\xFF\xD9", 2);
    // Where markers decide, nested is cut at its first end marker: bytes 0 to 9 of its 14, hence
    // first(10). The leftover holds no start marker, so it yields no second frame.
    struct Row {
        const char* what;
        QByteArray stream;
        QList<QByteArray> frames;
    };
    // The Content-Length of 3 in several rows is a trap: a parser that obeyed it would emit just
    // FF D8 and one x. The row with 1100 bytes of padding moves the blank line out of the header
    // window, so its length is not used.
    const Row rows[] = {
        {"lengths, several parts", lengthPart(a) + lengthPart(b) + lengthPart(c), {a, b, c}},
        {"header name in any case, no space", part("CONTENT-LENGTH:" + QByteArray::number(a.size()), a), {a}},
        {"spaces and tabs after the colon", part("content-Length: \t " + QByteArray::number(b.size()), b), {b}},
        {"a space before the colon gives no length: markers",
         part("Content-Length : 3", nested), {nested.first(10)}},
        {"the first content-length: wins, even inside a longer name",
         part("X-Original-Content-Length: " + QByteArray::number(nested.size()) + "\r\nContent-Length: 3", nested), {nested}},
        {"length 0 falls back to markers", part("Content-Length: 0", b), {b}},
        {"a negative length falls back to markers", part("Content-Length: -5", b), {b}},
        {"a value that is no number falls back to markers", part("Content-Length: abc", b), {b}},
        {"non-ASCII digits fall back to markers", part("Content-Length: \xD9\xA3", b), {b}},
        {"a length beyond 64 bits falls back to markers", part("Content-Length: 99999999999999999999999", b), {b}},
        {"an end marker inside the JPEG cuts it without a length", part("Content-Type: image/jpeg", nested), {nested.first(10)}},
        {"a terminator past the window: markers",
         part("Content-Length: 3\r\nX-Padding: " + QByteArray(1100, 'p'), nested), {nested.first(10)}},
        {"garbage between parts is skipped", "junk\xFFjunk" + part("Content-Type: image/jpeg", a) + "noise" + lengthPart(b), {a, b}},
    };
    for (const Row& row : rows) {
        // Pieces of 1 byte put a cut inside each marker, header name and blank line; 7 and 1024
        // shift the cuts to other places, and the last size feeds the stream whole.
        for (qsizetype size : {qsizetype(1), qsizetype(7), qsizetype(1024), row.stream.size()}) {
            const ParserRun run = feed(pieces(row.stream, size));
            EXPECT_EQ(run.frames, row.frames) << row.what << ", pieces of " << size;
            EXPECT_TRUE(run.failures.isEmpty()) << row.what;
        }
    }
}

TEST(MJPEGFrameParserTest, AFrameIsEmittedOnceItsLastByteArrives)
{
    const QByteArray frame = jpeg(100);
    const QByteArray stream = lengthPart(frame);
    // The offset just past the frame. The chunks are therefore the stream up to the frame's last
    // byte, nothing, that one byte, and the closing line break, which the parser must not wait
    // for.
    const qsizetype lastByte = stream.indexOf(frame) + frame.size();
    const ParserRun run = feed({stream.first(lastByte - 1), QByteArray(), stream.mid(lastByte - 1, 1), stream.mid(lastByte)});
    EXPECT_EQ(run.framesAfterAppend, (QList<qsizetype>{0, 0, 1, 1})) << "an empty append emits nothing";
    EXPECT_EQ(run.frames, QList<QByteArray>{frame});
}

TEST(MJPEGFrameParserTest, LimitsBoundMemoryAndTheParserGoesOn)
{
    const MJPEGFrameParser::Limits limits;
    // 12 MiB for a frame and 13 MiB for the buffer: the 1 MiB between them leaves room for the
    // headers around a frame of the largest size.
    ASSERT_EQ(limits.maximumFrameBytes, 12582912);
    ASSERT_EQ(limits.maximumBufferBytes, 13631488);

    // Less 4 for the two markers, so the whole body is exactly at the limit.
    const QByteArray biggest = jpeg(limits.maximumFrameBytes - 4);
    ParserRun run = feed({lengthPart(biggest)});
    ASSERT_EQ(run.frames.size(), 1) << "exactly 12 MiB is accepted";
    EXPECT_EQ(run.frames.first().size(), limits.maximumFrameBytes);

    // One byte over the limit, with a body of a single x: the declared length alone is enough to
    // fail, before such a body could pile up.
    run = feed({part("Content-Length: 12582913", "x"), lengthPart(jpeg(10))});
    EXPECT_EQ(run.failures, QList<MJPEGFrameParser::Failure>{MJPEGFrameParser::Failure::frameTooLarge});
    EXPECT_EQ(run.frames, QList<QByteArray>{jpeg(10)}) << "the parser stays usable";

    // A stream that never frames anything piles up to the buffer limit, and not a byte more.
    QList<MJPEGFrameParser::Failure> failures;
    qsizetype emitted = 0;
    MJPEGFrameParser parser(limits, [&](QByteArray) { ++emitted; }, [&](MJPEGFrameParser::Failure f) { failures.append(f); });
    // The filler has no FF byte, so no marker can start a frame. The buffer is filled to one byte
    // below the limit, then to the limit, and only the byte after that fails and empties it.
    parser.append(QByteArray(limits.maximumBufferBytes - 1, 'n'));
    parser.append("n");
    EXPECT_EQ(parser.bufferedBytes(), limits.maximumBufferBytes);
    EXPECT_TRUE(failures.isEmpty());
    parser.append("n");
    EXPECT_EQ(failures, QList<MJPEGFrameParser::Failure>{MJPEGFrameParser::Failure::bufferTooLarge});
    EXPECT_EQ(parser.bufferedBytes(), 0);
    parser.append(lengthPart(jpeg(3)));
    EXPECT_EQ(emitted, 1);
}

TEST(MJPEGFrameParserTest, ContentLengthReadsTheFirstNameOnly)
{
    EXPECT_EQ(MJPEGFrameParser::contentLength("Content-Length: 42\r\nContent-Length: 7"), 42);
    // Digits are read up to the first other character, so 42abc gives 42, while a value that
    // starts with a letter gives no length.
    EXPECT_EQ(MJPEGFrameParser::contentLength("content-length:42abc"), 42);
    EXPECT_EQ(MJPEGFrameParser::contentLength("Content-Length:\r\n 42"), std::nullopt) << "line breaks are not trimmed";
    EXPECT_EQ(MJPEGFrameParser::contentLength("Content-Type: image/jpeg"), std::nullopt);
}
