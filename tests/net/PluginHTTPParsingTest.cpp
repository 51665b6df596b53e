// The request parser, the response bytes and the Host/Origin rule, without sockets.
#include "HTTPRequestFixtures.h"
#include "net/LoopbackRequestCheck.h"
#include "net/PluginHTTPRequestParser.h"
#include "net/PluginHTTPResponse.h"
#include "app/QtPrinters.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using Status = PluginHTTPRequestParser::Status;

namespace {

// Feeds `bytes` in pieces of `piece` bytes (all at once for 0) and returns the parser.
PluginHTTPRequestParser parse(const QByteArray& bytes, qsizetype piece = 0)
{
    PluginHTTPRequestParser parser;
    if (piece <= 0)
        piece = qMax<qsizetype>(1, bytes.size());
    for (qsizetype at = 0; at < bytes.size() && parser.status() == Status::incomplete; at += piece)
        parser.append(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)));
    return parser;
}

} // namespace

struct ParseCase {
    const char* name;
    QByteArray bytes;
    Status status;
    QByteArray body = {};
};

class RequestParserCases : public ::testing::TestWithParam<ParseCase> {};

// Whole, in 7-byte pieces and a byte at a time: the same outcome every time.
TEST_P(RequestParserCases, GivesTheSameOutcomeHoweverTheBytesAreSplit)
{
    const ParseCase& c = GetParam();
    for (qsizetype piece : {qsizetype(0), qsizetype(7), qsizetype(1)}) {
        SCOPED_TRACE(piece);
        PluginHTTPRequestParser parser = parse(c.bytes, piece);
        EXPECT_EQ(parser.status(), c.status);
        if (c.status == Status::complete) {
            EXPECT_EQ(parser.request().body, c.body);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Net, RequestParserCases,
    ::testing::Values(
        ParseCase{"zero_length", post("Content-Length: 0\r\n"), Status::complete},
        ParseCase{"plus_sign", post("Content-Length: +5\r\n", "hello"), Status::complete, "hello"},
        ParseCase{"minus_zero", post("Content-Length: -0\r\n"), Status::complete},
        ParseCase{"leading_zeros", post("Content-Length: 0003\r\n", "abc"), Status::complete, "abc"},
        ParseCase{"trailing_letter", post("Content-Length: 5a\r\n", "hello"), Status::malformed},
        ParseCase{"negative", post("Content-Length: -1\r\n"), Status::malformed},
        ParseCase{"sign_only", post("Content-Length: +\r\n"), Status::malformed},
        ParseCase{"empty", post("Content-Length:\r\n"), Status::malformed},
        ParseCase{"inner_space", post("Content-Length: 1 2\r\n"), Status::malformed},
        ParseCase{"arabic_digits", post("Content-Length: \xd9\xa3\r\n", "abc"), Status::malformed},
        ParseCase{"missing", post("Host: x\r\n"), Status::lengthRequired},
        ParseCase{"two_to_the_63", post("Content-Length: 9223372036854775808\r\n"), Status::malformed},
        ParseCase{"min_int64", post("Content-Length: -9223372036854775808\r\n"), Status::malformed},
        ParseCase{"max_int64", post("Content-Length: 9223372036854775807\r\n"), Status::tooLarge},
        ParseCase{"first_line_of_either_case_counts",
                  post("Content-Length: 3\r\ncontent-length: 5\r\n", "abcde"), Status::complete, "abc"},
        ParseCase{"body_bytes_past_the_length_ignored",
                  post("Content-Length: 2\r\n", "abPOST / HTTP/1.1\r\n\r\n"), Status::complete, "ab"},
        ParseCase{"runs_of_spaces", "POST    /x   HTTP/1.1\r\nContent-Length: 0\r\n\r\n", Status::complete},
        ParseCase{"two_tokens", "POST /x\r\nContent-Length: 0\r\n\r\n", Status::malformed},
        ParseCase{"four_tokens", "POST /x HTTP/1.1 y\r\nContent-Length: 0\r\n\r\n", Status::malformed},
        ParseCase{"tab_is_no_separator", "POST\t/x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", Status::malformed},
        ParseCase{"empty_head", "\r\n\r\nContent-Length: 0\r\n\r\n", Status::malformed},
        ParseCase{"invalid_utf8", post("X: \xff\xfe\r\nContent-Length: 0\r\n"), Status::malformed},
        ParseCase{"encoded_surrogate", post("X: \xed\xa0\x80\r\nContent-Length: 0\r\n"), Status::malformed},
        ParseCase{"no_blank_line_yet", "POST / HTTP/1.1\r\nContent-Length: 0\r\n", Status::incomplete},
        ParseCase{"body_short", post("Content-Length: 4\r\n", "abc"), Status::incomplete},
        // Without a length only the methods that carry no body go on, with none.
        ParseCase{"get_without_length", "GET /mcp HTTP/1.1\r\nHost: x\r\n\r\n", Status::complete},
        ParseCase{"head_without_length", "HEAD / HTTP/1.1\r\n\r\n", Status::complete},
        ParseCase{"delete_without_length_ignores_what_follows",
                  "DELETE /mcp HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n", Status::complete},
        ParseCase{"get_with_declared_body", "GET / HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi", Status::complete, "hi"},
        ParseCase{"lower_case_get_without_length", "get / HTTP/1.1\r\n\r\n", Status::lengthRequired},
        ParseCase{"options_without_length", "OPTIONS /mcp HTTP/1.1\r\n\r\n", Status::lengthRequired},
        ParseCase{"put_without_length", "PUT /mcp HTTP/1.1\r\n\r\nbody", Status::lengthRequired},
        // Any transfer coding, even beside a length or on a GET, is refused.
        ParseCase{"chunked", post("Transfer-Encoding: chunked\r\n", "2\r\nhi\r\n0\r\n\r\n"), Status::notImplemented},
        ParseCase{"chunked_beside_length", post("Content-Length: 2\r\ntransfer-encoding: chunked\r\n", "hi"),
                  Status::notImplemented},
        ParseCase{"identity_on_get", "GET / HTTP/1.1\r\nTRANSFER-ENCODING: identity\r\n\r\n", Status::notImplemented},
        // Two Host lines could each be believed by a different reader.
        ParseCase{"two_host_lines", post("Host: 127.0.0.1:1\r\nHost: evil.example:1\r\nContent-Length: 0\r\n"),
                  Status::malformed},
        ParseCase{"two_host_lines_of_either_case", "GET / HTTP/1.1\r\nhost: a:1\r\nHOST: a:1\r\n\r\n", Status::malformed},
        // Nor can a request carry two credentials, one to check and one to serve.
        ParseCase{"two_authorization_lines",
                  post("Authorization: Bearer a\r\nauthorization: Bearer b\r\nContent-Length: 0\r\n"), Status::malformed},
        ParseCase{"two_equal_authorization_lines",
                  post("Authorization: Bearer a\r\nAUTHORIZATION: Bearer a\r\nContent-Length: 0\r\n"), Status::malformed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestParser, KeepsRequestLineTokensAndHeaderNamesExactlyAsSent)
{
    const QByteArray bytes = "post   /mcp?x=%20y   HTTP/1.0\r\n"
                             "Host: 127.0.0.1:4711\r\n"
                             "X-Trim: \t\xc2\xa0 value with: colons \xe3\x80\x80\t\r\n"
                             "no colon here\r\n"
                             "x-dup: one\r\n"
                             "X-Dup: other case\r\n"
                             "x-dup: two\r\n"
                             "X-Line: a\nb\r\r\n"
                             "Content-Length: 0\r\n\r\n";
    const PluginHTTPRequestParser parser = parse(bytes);
    ASSERT_EQ(parser.status(), Status::complete);
    const PluginHTTPRequest& r = parser.request();
    EXPECT_EQ(r.method, "post");
    EXPECT_EQ(r.path, "/mcp?x=%20y");
    EXPECT_EQ(r.header(u"HOST"), "127.0.0.1:4711");
    // Tab, no-break space and ideographic space trimmed at both ends, nothing inside.
    EXPECT_EQ(r.headers.value("X-Trim"), "value with: colons");
    // Exactly the same name: the later line wins; another case is another entry.
    EXPECT_EQ(r.headers.value("x-dup"), "two");
    EXPECT_EQ(r.headers.value("X-Dup"), "other case");
    // Only CR LF ends a line; a lone LF or CR is part of the value.
    EXPECT_EQ(r.headers.value("X-Line"), "a\nb\r");
    EXPECT_FALSE(r.headers.value("no colon here"));
    EXPECT_EQ(r.headers.size(), 6);
}

TEST(RequestParser, FindsTheBlankLineWhereverTheReadsSplitIt)
{
    const QByteArray head = "POST / HTTP/1.1\r\nContent-Length: 2";
    for (const auto& pieces : {QList<QByteArray>{head + "\r", "\n\r\nok"}, QList<QByteArray>{head + "\r\n", "\r\nok"},
                               QList<QByteArray>{head + "\r\n\r", "\nok"}, QList<QByteArray>{head, "\r", "\n", "\r", "\n", "o", "k"}}) {
        PluginHTTPRequestParser parser;
        for (const QByteArray& piece : pieces)
            parser.append(piece);
        EXPECT_EQ(parser.status(), Status::complete);
        EXPECT_EQ(parser.request().body, "ok");
    }
}

TEST(RequestParser, HoldsTheHeaderBodyAndConnectionLimits)
{
    // A header block of exactly 32,768 bytes is read; one more is refused once its blank line
    // arrives, not before.
    EXPECT_EQ(parse(requestWithHead(32'768, 0)).status(), Status::complete);
    const QByteArray tooLong = requestWithHead(32'769, 0);
    EXPECT_EQ(parse(tooLong.first(tooLong.size() - 1)).status(), Status::incomplete);
    EXPECT_EQ(parse(tooLong).status(), Status::tooLarge);

    // The declared body is judged with the head, before any body byte.
    PluginHTTPRequestParser largest = parse(post("Content-Length: 2097152\r\n"));
    EXPECT_EQ(largest.status(), Status::incomplete);
    EXPECT_TRUE(largest.hasHead());
    EXPECT_EQ(largest.bytesStillNeeded(), 2'097'152);
    EXPECT_EQ(parse(post("Content-Length: 2097153\r\n")).status(), Status::tooLarge);

    // The whole request may take 2,129,920 bytes and not one more.
    const QByteArray body(2'097'152, 'b');
    const QByteArray fits = requestWithHead(2'129'920 - 4 - body.size(), body.size()) + body;
    ASSERT_EQ(fits.size(), 2'129'920);
    const PluginHTTPRequestParser parsed = parse(fits, 65'536);
    EXPECT_EQ(parsed.status(), Status::complete);
    EXPECT_EQ(parsed.request().body.size(), body.size());
    const QByteArray over = requestWithHead(2'129'921 - 4 - body.size(), body.size()) + body;
    EXPECT_EQ(parse(over.first(over.size() - 1), 65'536).status(), Status::incomplete);
    EXPECT_EQ(parse(over, 65'536).status(), Status::tooLarge);

    // Without a blank line, bytes pile up to the same cap.
    EXPECT_EQ(parse(QByteArray(2'129'920, 'x'), 65'536).status(), Status::incomplete);
    EXPECT_EQ(parse(QByteArray(2'129'921, 'x'), 65'536).status(), Status::tooLarge);
}

TEST(RequestParser, TellsWhenTheClientWaitsForContinue)
{
    PluginHTTPRequestParser waiting = parse(post("Expect:  100-Continue \r\nContent-Length: 3\r\n"));
    EXPECT_TRUE(waiting.hasHead());
    EXPECT_TRUE(waiting.expectsContinue());
    EXPECT_FALSE(parse(post("Expect: 200-ok\r\nContent-Length: 3\r\n")).expectsContinue());
    EXPECT_FALSE(parse("POST / HTTP/1.1\r\nExpect: 100-continue\r\n").hasHead());
    EXPECT_FALSE(parse(post("Expect: 100-continue\r\nContent-Length: 3000000\r\n")).hasHead());
}

TEST(HTTPResponse, WritesAcceptedAndTheTooLargeAnswerByteForByte)
{
    EXPECT_EQ(PluginHTTPResponse::accepted.serialized(),
              "HTTP/1.1 202 Accepted\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(PluginHTTPResponse::jsonError(413, "Request too large").serialized(),
              "HTTP/1.1 413 Payload Too Large\r\nCache-Control: no-store\r\nConnection: close\r\n"
              "Content-Length: 29\r\nContent-Type: application/json\r\n\r\n{\"error\":\"Request too large\"}");
}

TEST(HTTPResponse, NamesEachStatusWithItsReason)
{
    const std::pair<qint64, const char*> table[] = {
        {200, "OK"}, {202, "Accepted"}, {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {411, "Length Required"},
        {413, "Payload Too Large"}, {501, "Not Implemented"}, {500, "Error"}, {201, "Error"}, {-7, "Error"}};
    for (const auto& [status, reason] : table) {
        const QByteArray expected = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        const PluginHTTPResponse response{status, {}, {}};
        EXPECT_TRUE(response.serialized().startsWith(expected)) << status;
    }
}

TEST(HTTPResponse, OwnsItsThreeHeadersAndSortsEveryLineByCodePoint)
{
    PluginHTTPResponse response{200,
                                {{"Content-Length", "999"},
                                 {"content-length", "1"},
                                 {"Connection", "keep-alive"},
                                 {"b", "2"},
                                 {QString::fromUtf8("\xf0\x9f\x98\x80"), "astral"},
                                 {QString::fromUtf8("\xef\xbc\xa1"), "fullwidth"},
                                 {"A", "1"}},
                                "hello"};
    EXPECT_EQ(response.serialized(), "HTTP/1.1 200 OK\r\n"
                                     "A: 1\r\n"
                                     "Cache-Control: no-store\r\n"
                                     "Connection: close\r\n"
                                     "Content-Length: 5\r\n"
                                     "b: 2\r\n"
                                     "content-length: 1\r\n"
                                     "\xef\xbc\xa1: fullwidth\r\n"
                                     "\xf0\x9f\x98\x80: astral\r\n"
                                     "\r\nhello");
}

TEST(HTTPResponse, JsonErrorEscapesSlashesAndKeepsAGivenContentType)
{
    const PluginHTTPResponse plain = PluginHTTPResponse::jsonError(404, "Not found: /mcp/x \"q\"");
    EXPECT_EQ(plain.body, R"({"error":"Not found: \/mcp\/x \"q\""})");
    EXPECT_EQ(plain.headers.value("Content-Type"), "application/json");

    const PluginHTTPResponse typed = PluginHTTPResponse::jsonError(
        401, "x", {{"WWW-Authenticate", "Bearer"}, {"Content-Type", "text/plain"}});
    EXPECT_EQ(typed.headers.value("Content-Type"), "text/plain");
    EXPECT_EQ(typed.headers.value("WWW-Authenticate"), "Bearer");
    EXPECT_EQ(typed.headers.size(), 2);
}

struct OriginCase {
    const char* host;   // nullptr: no Host line
    const char* origin; // nullptr: no Origin line
    bool allowed;
};

TEST(LoopbackRequestCheck, AdmitsOnlyLoopbackHostsWithOurPortAndLoopbackOrigins)
{
    const OriginCase cases[] = {
        {"127.0.0.1:4711", nullptr, true},
        {"localhost:4711", nullptr, true},
        {"LocalHost:4711", nullptr, true},
        {"127.0.0.1", nullptr, false},
        {"127.0.0.1:4712", nullptr, false},
        {"localhost:04711", nullptr, false},
        {"evil.example:4711", nullptr, false},
        {"[::1]:4711", nullptr, false},
        {nullptr, nullptr, false},
        {"127.0.0.1:4711", "http://localhost:3000", true},
        {"127.0.0.1:4711", "http://127.0.0.1", true},
        {"127.0.0.1:4711", "HTTPS://LOCALHOST", true},
        {"127.0.0.1:4711", "null", false},
        {"127.0.0.1:4711", "", false},
        {"127.0.0.1:4711", "http://evil.example", false},
        {"127.0.0.1:4711", "http://localhost.evil.example", false},
        {"127.0.0.1:4711", "http://127.0.0.1.evil.example", false},
        {"127.0.0.1:4711", "http://[::1]:3000", false},
        {"127.0.0.1:4711", "http://local host", false},
    };
    for (const OriginCase& c : cases) {
        PluginHTTPRequest request{"POST", "/", {}, {}};
        if (c.host)
            request.headers.set("hOsT", c.host);
        if (c.origin)
            request.headers.set("Origin", c.origin);
        EXPECT_EQ(loopbackHostAndOriginAllowed(request, 4711), c.allowed)
            << (c.host ? c.host : "(no host)") << " / " << (c.origin ? c.origin : "(no origin)");
    }
    PluginHTTPRequest ready{"POST", "/", {{"Host", "127.0.0.1:0"}}, {}};
    EXPECT_FALSE(loopbackHostAndOriginAllowed(ready, 0));
}
