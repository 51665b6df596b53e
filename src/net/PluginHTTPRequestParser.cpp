/*
 * Builds one request from bytes that arrive in pieces of any size. append() collects them in
 * m_head until the blank line, lets parseHead() split the head and settle m_bodyLength, then fills
 * the body up to that length. parseHead() reports an accepted head as incomplete, which leaves it
 * to append() to decide when the request is complete. LoopbackConnection uses bytesStillNeeded()
 * to size its reads and expectsContinue() to decide on an interim reply.
 */
#include "PluginHTTPRequestParser.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <optional>

namespace qv {

namespace {

constexpr QByteArrayView kBlankLine("\r\n\r\n");

// Tab and the Unicode space separators, never line breaks. None lies outside the BMP.
bool isTrimmedSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isTrimmedSpace(s[begin]))
        ++begin;
    while (end > begin && isTrimmedSpace(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

enum class LengthError { malformed, tooLarge };

// An optional sign and ASCII digits only, fitting a signed 64-bit integer, not negative.
std::optional<qint64> parseContentLength(QStringView text, LengthError& error)
{
    // Every early return below means malformed unless the size check changes it; the caller reads
    // `error` only when no length comes back.
    error = LengthError::malformed;
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return std::nullopt;
    // The magnitude may reach 2^63 for a negative number; anything past that fits nowhere.
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max()) + 1;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > limit)
            return std::nullopt;
    }
    // A minus sign passes only before zero: "-0" gives 0, "-5" is malformed.
    if (negative ? value != 0 : value == limit)
        return std::nullopt;
    if (value > quint64(PluginHTTPRequestParser::kMaxBodyBytes)) {
        error = LengthError::tooLarge;
        return std::nullopt;
    }
    return qint64(value);
}

} // namespace

PluginHTTPRequestParser::Status PluginHTTPRequestParser::append(QByteArrayView bytes)
{
    // Any status but incomplete is final: later bytes are ignored and the same answer is returned.
    if (m_status != Status::incomplete || bytes.isEmpty())
        return m_status;

    if (m_headEnd < 0) {
        m_head.append(bytes);
        const qsizetype at = QByteArrayView(m_head).indexOf(kBlankLine, m_scanFrom);
        // With 100 bytes held and no match, the next search starts at 97, so a "\r\n\r" at the end
        // is still found once its "\n" arrives.
        if (at < 0) {
            // The blank line may straddle this read and the next.
            m_scanFrom = std::max<qsizetype>(0, m_head.size() - (kBlankLine.size() - 1));
            if (m_head.size() > kMaxTotalBytes)
                m_status = Status::tooLarge;
            return m_status;
        }
        m_headEnd = at;
        m_status = parseHead();
        if (m_status != Status::incomplete)
            return m_status;
        // What followed the blank line in this read starts the body.
        const QByteArrayView rest = QByteArrayView(m_head).sliced(at + kBlankLine.size());
        // Bytes beyond the declared length are dropped, not kept for another request.
        m_request.body = rest.first(std::min<qint64>(rest.size(), m_bodyLength)).toByteArray();
        m_head = QByteArray();
    } else {
        const qint64 take = std::min<qint64>(bytes.size(), m_bodyLength - m_request.body.size());
        m_request.body.append(bytes.first(take));
    }

    // Counts the head, the blank line and the body received so far, and comes before the
    // completeness test, so a full body over the limit is still too large.
    if (m_headEnd + kBlankLine.size() + m_request.body.size() > kMaxTotalBytes)
        m_status = Status::tooLarge;
    else if (m_request.body.size() == m_bodyLength)
        m_status = Status::complete;
    return m_status;
}

PluginHTTPRequestParser::Status PluginHTTPRequestParser::parseHead()
{
    if (m_headEnd > kMaxHeaderBlockBytes)
        return Status::tooLarge;

    // Stateless makes a sequence cut off at the end an error, and the other flag keeps a leading
    // byte order mark as a character instead of skipping it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Converting to QString is what runs the decoder, so hasError() means something only
    // afterwards.
    const QString head = decoder(QByteArrayView(m_head).first(m_headEnd));
    if (decoder.hasError())
        return Status::malformed;

    const QStringView view(head);
    qsizetype lineEnd = view.indexOf(u"\r\n");
    const QStringView requestLine = lineEnd < 0 ? view : view.first(lineEnd);

    QStringView pieces[3];
    int count = 0;
    // Runs of spaces count as one separator. The third piece must be there but is not stored or
    // checked.
    for (QStringView piece : requestLine.tokenize(u' ', Qt::SkipEmptyParts)) {
        if (count == 3)
            return Status::malformed;
        pieces[count++] = piece;
    }
    if (count != 3)
        return Status::malformed;
    m_request.method = pieces[0].toString();
    m_request.path = pieces[1].toString();

    // A second Host could name another server than the one checked; a second Authorization
    // leaves open which credential the request is served under. Either is refused.
    int hostLines = 0;
    int authorizationLines = 0;
    // The last line has no line break after it: in "GET / HTTP/1.1\r\nHost: a", lineEnd is 14, the
    // line starts at 16 and runs to the end, and lineEnd becomes -1, which ends the loop.
    while (lineEnd >= 0) {
        const qsizetype lineStart = lineEnd + 2;
        lineEnd = view.indexOf(u"\r\n", lineStart);
        const QStringView line = view.sliced(lineStart, (lineEnd < 0 ? view.size() : lineEnd) - lineStart);
        // Only the first colon splits, so "Host: localhost:80" keeps its port in the value.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView name = trimmed(line.first(colon));
        if (name.compare(u"host", Qt::CaseInsensitive) == 0 && ++hostLines > 1)
            return Status::malformed;
        if (name.compare(u"authorization", Qt::CaseInsensitive) == 0 && ++authorizationLines > 1)
            return Status::malformed;
        m_request.headers.set(name.toString(), trimmed(line.sliced(colon + 1)).toString());
    }

    // Tested before Content-Length, so a request carrying both headers gets notImplemented.
    if (m_request.header(u"transfer-encoding"))
        return Status::notImplemented;
    const auto declared = m_request.header(u"content-length");
    if (!declared) {
        // RFC 9112: these methods carry no body unless they declare one.
        const QString& method = m_request.method;
        if (method == u"GET" || method == u"HEAD" || method == u"DELETE") {
            // With a length of 0, append() finds the empty body already full and reports complete
            // in the same call.
            m_bodyLength = 0;
            return Status::incomplete;
        }
        return Status::lengthRequired;
    }
    LengthError error;
    const auto length = parseContentLength(*declared, error);
    if (!length)
        return error == LengthError::tooLarge ? Status::tooLarge : Status::malformed;
    m_bodyLength = *length;
    return Status::incomplete;
}

qint64 PluginHTTPRequestParser::bytesStillNeeded() const
{
    if (!hasHead())
        return -1;
    // While the status is incomplete this is at least 1. readRequest() depends on that: a recv()
    // of zero bytes returns 0, which it takes for a closed peer.
    return m_bodyLength - m_request.body.size();
}

bool PluginHTTPRequestParser::expectsContinue() const
{
    const auto expect = m_request.header(u"expect");
    return expect && expect->compare(u"100-continue", Qt::CaseInsensitive) == 0;
}

} // namespace qv
