// The two one-shot loopback receivers of browser redirects: how each answers a request, and
// each live on a real port with a clock the test moves.
#include "net/LoopbackTestSupport.h"
#include "plugins/FakeContinuousSleep.h"
#include "plugins/LoopbackCallbackServer.h"
#include "plugins/PluginOAuthCallbackReceiver.h"
#include "support/EventLoopWait.h"
#include "app/QtPrinters.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// 32 characters of the URL-safe alphabet, the same shape as the nonce a started receiver makes.
const QString kNonce = QStringLiteral("abcdefghijklmnopqrstuvwxyz-_0123");
// Only handed to the answer functions, which compare it with the Host header; the tests that use
// it open no socket.
constexpr quint16 kPort = 4711;

// An already parsed request with an empty body, so a decision can be tested without a connection.
PluginHTTPRequest request(const char* method, const QString& path, std::initializer_list<PluginHTTPHeaders::Entry> headers)
{
    return PluginHTTPRequest{QString::fromLatin1(method), path, PluginHTTPHeaders(headers), {}};
}

// Host must name the receiver's own port, or the request is refused before the path matters to the
// test. The empty line ends the headers.
QByteArray rawGet(const QString& path, quint16 port)
{
    return "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
}

// The whole expected response, byte for byte, so header order counts too. Content-Length is the
// size in bytes, not characters: the long dash in the page title takes three in UTF-8.
QByteArray htmlAnswer(const char* statusLine, const QByteArray& page)
{
    return QByteArray("HTTP/1.1 ") + statusLine + "\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(page.size()) + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + page;
}

// One page for every refusal. It names neither the service nor the check that failed, so the table
// below can compare all refused bodies with it.
const QByteArray kRefusalPage =
    "<!doctype html><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
    "<title>Quorvantel One — This sign-in link is not valid</title>\n"
    "<style>body{margin:0;background:#0a0a0b;color:#fafafa;font:15px -apple-system,BlinkMacSystemFont,sans-serif;"
    "min-height:100vh;display:grid;place-items:center}.c{padding:34px 38px;border:1px solid #27272a;"
    "border-radius:16px;background:#18181b;text-align:center}h1{font-size:20px;margin:0 0 8px}"
    "p{color:#a1a1aa;margin:0}</style>\n"
    "<div class=\"c\"><h1>This sign-in link is not valid</h1><p>Start a new connection from Quorvantel One.</p></div>";

// The status curl saw, then the body, as a browser's plain GET of `url`.
QByteArray curlGet(const QString& url)
{
    // waitForFinished does not run this thread's event loop, so a receiver has to answer curl
    // without it. curl gives up after 5 s, well before the 10 s wait here. The -w text follows the
    // body, so the last four characters are a space and the status, such as " 200".
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-m"), QStringLiteral("5"),
                                        QStringLiteral("-w"), QStringLiteral(" %{http_code}"), url});
    EXPECT_TRUE(curl.waitForFinished(10'000));
    return curl.readAllStandardOutput().right(4);
}

} // namespace

// The status also picks the checks: 200 expects a result and the success page, anything else no
// result and the refusal page.
struct OAuthCase {
    const char* name;
    PluginHTTPRequest request;
    qint64 status;
};

TEST(PluginOAuthCallbackReceiver, AcceptsOnlyAGetOfTheSecretPathAddressedToItself)
{
    const QString path = QStringLiteral("/oauth/callback/") + kNonce;
    const PluginHTTPHeaders::Entry host{"Host", "127.0.0.1:4711"};
    // The length stays 32 and only the last character changes, from 3 to 4, so a comparison that
    // stops early would let it through.
    QString oneByteOff = kNonce;
    oneByteOff[31] = u'4';
    // Each refused row departs from an accepted request in one point. Header names and the host
    // are compared without case, but the host must carry the right port. A loopback origin may
    // have any port, while "null", which browsers send for opaque origins, is refused. The path
    // must match exactly up to the "?", and the method is case-sensitive.
    const OAuthCase cases[] = {
        {"query kept", request("GET", path + "?code=a&state=b", {host}), 200},
        {"no query", request("GET", path, {{"host", "LOCALHOST:4711"}}), 200},
        {"loopback origin", request("GET", path, {host, {"Origin", "http://localhost:3000"}}), 200},
        {"host without port", request("GET", path, {{"Host", "127.0.0.1"}}), 403},
        {"host of another port", request("GET", path, {{"Host", "127.0.0.1:4712"}}), 403},
        {"foreign host", request("GET", path, {{"Host", "evil.example:4711"}}), 403},
        {"no host", request("GET", path, {}), 403},
        {"foreign origin", request("GET", path, {host, {"Origin", "https://evil.example"}}), 403},
        {"null origin", request("GET", path, {host, {"Origin", "null"}}), 403},
        {"nonce one byte off", request("GET", "/oauth/callback/" + oneByteOff, {host}), 403},
        {"nonce and one more", request("GET", path + "x", {host}), 403},
        {"nonce and a slash", request("GET", path + "/?code=a", {host}), 403},
        {"nonce cut short", request("GET", path.chopped(1) + "?x", {host}), 403},
        {"no nonce", request("GET", "/oauth/callback/", {host}), 403},
        {"POST", request("POST", path, {host}), 403},
        {"lower-case get", request("get", path, {host}), 403},
    };
    for (const OAuthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decision = PluginOAuthCallbackReceiver::answer(c.request, kPort, kNonce, QStringLiteral("Gmail"));
        EXPECT_EQ(decision.response.status, c.status);
        EXPECT_EQ(decision.response.headers.value("Content-Type"), "text/html; charset=utf-8");
        if (c.status == 200) {
            EXPECT_EQ(decision.result, QUrl("http://127.0.0.1:4711" + c.request.path));
            EXPECT_TRUE(decision.response.body.contains("<title>Quorvantel One — Gmail is connected</title>"));
            EXPECT_TRUE(decision.response.body.contains(
                "<h1>Gmail is connected</h1><p>Return to Quorvantel One. You can close this tab.</p>"));
        } else {
            EXPECT_FALSE(decision.result);
            EXPECT_EQ(decision.response.body, kRefusalPage);
        }
    }
}

// A wrong nonce is refused and the wait goes on; the right one ends it with the whole URL;
// a second right one is answered and changes nothing; the port is let go 0.4 s later.
TEST(PluginOAuthCallbackReceiver, EndsTheWaitWithTheFirstRightCallbackThenLetsThePortGo)
{
    // Time-outs and the delayed close run on this clock, so nothing expires until the test fires a
    // sleep by its length.
    FakeContinuousSleep clock;
    PluginOAuthCallbackReceiver receiver(QStringLiteral("Gmail"), clock.sleep());
    const auto redirect = receiver.start();
    ASSERT_TRUE(redirect.has_value());
    const QString uri = redirect->toString();
    // The redirect names the numeric address, a port picked at start and a nonce of 32 URL-safe
    // characters.
    const QRegularExpression shape(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/oauth/callback/([A-Za-z0-9_-]{32})$"));
    const auto match = shape.match(uri);
    ASSERT_TRUE(match.hasMatch()) << uri.toStdString();
    const quint16 port = receiver.port();
    EXPECT_EQ(match.captured(1).toUShort(), port);
    const QString path = redirect->path();

    // Two levels: the outer one is empty until the callback runs, the inner one is empty when the
    // wait ended without a URL.
    std::optional<std::optional<QUrl>> got;
    receiver.waitForCallback(300, [&](std::optional<QUrl> url) { got = std::move(url); });
    // The wait has set its time-out of 300 seconds, which is checked again below once the callback
    // has come.
    EXPECT_EQ(clock.pending(300s), 1);

    QString wrong = path;
    // Swapping A for B, and anything else for A, makes sure the last character really changes
    // whatever nonce was drawn.
    wrong[wrong.size() - 1] = wrong.back() == u'A' ? u'B' : u'A';
    EXPECT_EQ(exchange(port, rawGet(wrong, port)).bytes, htmlAnswer("403 Forbidden", kRefusalPage));
    // A redirect carries no body and no length; the parser lets it through.
    const Received accepted = exchange(port, rawGet(path + "?code=a&state=b", port));
    EXPECT_EQ(statusOf(accepted.bytes), 200);
    EXPECT_TRUE(accepted.bytes.contains("<h1>Gmail is connected</h1>"));
    // The client can have its answer before the callback has run here, so the test waits for the
    // callback separately.
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(*got, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + path + "?code=a&state=b"));
    // The time-out is no longer needed.
    EXPECT_EQ(clock.pending(300s), 0);

    // A reloaded tab still gets the success page, but the first URL stays the result.
    EXPECT_EQ(statusOf(exchange(port, rawGet(path + "?code=second", port)).bytes), 200);
    std::optional<QUrl> later;
    // A wait begun after the end is answered during the call with the stored URL; its own time-out
    // of one second plays no part.
    receiver.waitForCallback(1, [&](std::optional<QUrl> url) { later = std::move(url); });
    EXPECT_EQ(later, *got);

    EXPECT_TRUE(receiver.isListening());
    // The port stays open after the result so that the browser can still be answered. Exactly one
    // close was waiting, although two right callbacks came in.
    EXPECT_EQ(clock.fire(400ms), 1);
    EXPECT_FALSE(receiver.isListening());
    // A new connection must fail, which shows that the socket itself is closed and not just the
    // flag.
    EXPECT_FALSE(RawClient(port).connected());
}

TEST(PluginOAuthCallbackReceiver, ATimeOutOrAStopEndsTheWaitWithNothingForGood)
{
    FakeContinuousSleep clock;
    PluginOAuthCallbackReceiver receiver(QStringLiteral("Linear"), clock.sleep());
    ASSERT_TRUE(receiver.start().has_value());
    int calls = 0;
    // Starts with a URL so that the nullopt handed over can be told from a callback that never
    // ran.
    std::optional<QUrl> got = QUrl("http://x");
    receiver.waitForCallback(1.0, [&](std::optional<QUrl> url) { ++calls, got = url; });
    // The limit is given in seconds, so 1.0 becomes a sleep of 1000 ms.
    EXPECT_EQ(clock.fire(1000ms), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got);
    // Ended: a stop and a late callback change nothing, and a new wait is answered at once.
    receiver.finish(QUrl("http://127.0.0.1/late"));
    std::optional<QUrl> again = QUrl("http://x");
    receiver.waitForCallback(5, [&](std::optional<QUrl> url) { again = url; });
    EXPECT_FALSE(again);
    // No time-out was set, because the ended receiver answered without waiting.
    EXPECT_EQ(clock.pending(5000ms), 0);
    // A wait that timed out lets the port go by the same 0.4 s close as a successful one.
    EXPECT_EQ(clock.fire(400ms), 1);
    EXPECT_FALSE(receiver.isListening());

    PluginOAuthCallbackReceiver stopped(QStringLiteral("Linear"), clock.sleep());
    ASSERT_TRUE(stopped.start().has_value());
    // Ended before anyone waits: the first finish counts even though it carries nothing, and the
    // URL after it is dropped.
    stopped.finish(std::nullopt);
    stopped.finish(QUrl("http://127.0.0.1/second"));
    std::optional<QUrl> result = QUrl("http://x");
    stopped.waitForCallback(5, [&](std::optional<QUrl> url) { result = url; });
    EXPECT_FALSE(result);
}

// Idle connections beyond the cap give way to the browser's redirect.
TEST(PluginOAuthCallbackReceiver, IdleConnectionsDoNotKeepTheCallbackOut)
{
    FakeContinuousSleep clock;
    PluginOAuthCallbackReceiver receiver(QStringLiteral("Gmail"), clock.sleep());
    const auto redirect = receiver.start();
    ASSERT_TRUE(redirect.has_value());
    // Holding the clients keeps all 64 sockets open and silent while the redirect comes in.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 64; ++i)
        idle.push_back(std::make_unique<RawClient>(receiver.port()));
    EXPECT_EQ(statusOf(exchange(receiver.port(), rawGet(redirect->path(), receiver.port())).bytes), 200);
}

// The page is checked beside the status because 404 and 403 share the invalid page, while a wrong
// state shows the stale one.
struct SignInCase {
    const char* name;
    PluginHTTPRequest request;
    qint64 status;
    SignInCallbackPage page;
};

TEST(LoopbackCallbackServer, ChecksPathHostNonceAndStateInThatOrder)
{
    const QString nonce = QStringLiteral("n0nce-_A");
    const QString good = QStringLiteral("/callback?marrowlake_nonce=n0nce-_A&state=st8&code=x");
    const PluginHTTPHeaders::Entry host{"Host", "localhost:4711"};
    // A wrong path or method gives 404, a wrong host, origin or nonce 403, and only a request with
    // the right nonce gets as far as the 400 for its state. Names and values are percent-decoded
    // first, so %73t8 is st8, and of a repeated name the last value counts.
    const SignInCase cases[] = {
        {"accepted", request("GET", good, {host}), 200, SignInCallbackPage::success},
        {"decoded, last of a name counts",
         request("GET", "/callback?marrowlake_nonce=bad&marrowlake_nonce=n0nce-_A&state=%73t8&code", {host}), 200,
         SignInCallbackPage::success},
        {"trailing slash", request("GET", "/callback/?marrowlake_nonce=n0nce-_A&state=st8", {host}), 404,
         SignInCallbackPage::invalid},
        {"longer word", request("GET", "/callbacks?marrowlake_nonce=n0nce-_A&state=st8", {host}), 404,
         SignInCallbackPage::invalid},
        {"POST", request("POST", good, {host}), 404, SignInCallbackPage::invalid},
        {"other port", request("GET", good, {{"Host", "localhost:4712"}}), 403, SignInCallbackPage::invalid},
        {"no host", request("GET", good, {}), 403, SignInCallbackPage::invalid},
        {"foreign origin", request("GET", good, {host, {"Origin", "http://evil.example"}}), 403,
         SignInCallbackPage::invalid},
        {"nonce one byte off", request("GET", "/callback?marrowlake_nonce=n0nce-_B&state=st8", {host}), 403,
         SignInCallbackPage::invalid},
        {"nonce missing", request("GET", "/callback?state=st8", {host}), 403, SignInCallbackPage::invalid},
        {"state wrong", request("GET", "/callback?marrowlake_nonce=n0nce-_A&state=st9", {host}), 400,
         SignInCallbackPage::stale},
        {"state missing", request("GET", "/callback?marrowlake_nonce=n0nce-_A", {host}), 400, SignInCallbackPage::stale},
    };
    // Stands in for the real pages with the page's number, so the body shows which page was
    // chosen.
    const auto render = [](SignInCallbackPage page) { return QStringLiteral("page %1").arg(int(page)); };
    for (const SignInCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decision = LoopbackCallbackServer::answer(c.request, kPort, nonce, QStringLiteral("st8"), render);
        EXPECT_EQ(decision.response.status, c.status);
        EXPECT_EQ(decision.response.body, render(c.page).toUtf8());
        EXPECT_EQ(decision.result.has_value(), c.status == 200);
    }
    const auto accepted = LoopbackCallbackServer::answer(
        request("GET", "/callback?marrowlake_nonce=bad&marrowlake_nonce=n0nce-_A&state=%73t8&code", {host}), kPort,
        nonce, QStringLiteral("st8"), render);
    // One entry for each name: the first nonce, "bad", is gone, and "code" without an equals sign
    // is present with an empty value.
    const LoopbackCallbackServer::Query expected{{"marrowlake_nonce", "n0nce-_A"}, {"state", "st8"}, {"code", ""}};
    EXPECT_EQ(accepted.result, expected);
}

// A callback that comes before anyone waits is kept; the wrong ones before it change nothing.
TEST(LoopbackCallbackServer, KeepsTheFirstRightCallbackForTheWaitThatComesLater)
{
    FakeContinuousSleep clock;
    // Nonce and state come from the caller here, whereas the other receiver draws its own nonce.
    LoopbackCallbackServer server(QStringLiteral("n0nce"), QStringLiteral("s"),
                                  [](SignInCallbackPage page) { return page == SignInCallbackPage::success ? "ok" : "no"; },
                                  clock.sleep());
    // Before the start the port is 0, so the address is of use to a browser only when read after
    // start().
    EXPECT_EQ(server.callbackURL(), "http://127.0.0.1:0/callback?marrowlake_nonce=n0nce");
    ASSERT_TRUE(server.start().has_value());
    const quint16 port = server.port();
    const QUrl url(server.callbackURL());
    EXPECT_EQ(url.port(), port);
    EXPECT_TRUE(server.callbackURL().endsWith("/callback?marrowlake_nonce=n0nce"));

    EXPECT_EQ(exchange(port, rawGet("/callback?marrowlake_nonce=n0ncf&state=s", port)).bytes,
              "HTTP/1.1 403 Forbidden\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: 2\r\n"
              "Content-Type: text/html; charset=utf-8\r\n\r\nno");
    EXPECT_EQ(statusOf(exchange(port, rawGet("/callback?marrowlake_nonce=n0nce&state=old", port)).bytes), 400);
    // The nonce is already in the handed-out query, so state and code are appended with "&".
    EXPECT_EQ(bodyOf(exchange(port, rawGet(url.path() + "?" + url.query() + "&state=s&code=c", port)).bytes), "ok");
    // The 0.4 s close is set only once a callback is accepted. Waiting for it makes sure the
    // finish below comes second; otherwise the "replaced" query might win.
    ASSERT_TRUE(waitFor([&] { return clock.pending(400ms) == 1; }));
    server.finish(LoopbackCallbackServer::Query{{"replaced", "no"}});

    std::optional<LoopbackCallbackServer::Query> got;
    server.waitForCallback(300, [&](auto query) { got = std::move(query); });
    const LoopbackCallbackServer::Query expected{{"marrowlake_nonce", "n0nce"}, {"state", "s"}, {"code", "c"}};
    // Checked without a wait, since a kept callback is handed over inside waitForCallback.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(clock.fire(400ms), 1);
    EXPECT_FALSE(server.isListening());
}

// The redirect URIs each receiver hands out, followed as a browser would.
TEST(CallbackReceivers, TakeTheRedirectsTheyHandOutThroughCurl)
{
    FakeContinuousSleep clock;
    PluginOAuthCallbackReceiver oauth(QStringLiteral("Gmail"), clock.sleep());
    const auto redirect = oauth.start();
    ASSERT_TRUE(redirect.has_value());
    std::optional<std::optional<QUrl>> url;
    oauth.waitForCallback(60, [&](std::optional<QUrl> got) { url = std::move(got); });
    // The same receiver under its other loopback name, which puts localhost in curl's Host header.
    // The result below still reads 127.0.0.1.
    QUrl localhost = *redirect;
    localhost.setHost(QStringLiteral("localhost"));
    // The extra "x" makes the nonce 33 characters long. The 403 leaves the wait running for the
    // next request.
    EXPECT_EQ(curlGet(localhost.toString() + "x?code=1"), " 403");
    EXPECT_EQ(curlGet(localhost.toString() + "?code=1&state=2"), " 200");
    ASSERT_TRUE(waitFor([&] { return url.has_value(); }));
    EXPECT_EQ(**url, QUrl(redirect->toString() + "?code=1&state=2"));

    LoopbackCallbackServer signIn(QStringLiteral("n0nce"), QStringLiteral("s-1"),
                                  [](SignInCallbackPage) { return QStringLiteral("<p>page</p>"); }, clock.sleep());
    ASSERT_TRUE(signIn.start().has_value());
    std::optional<std::optional<LoopbackCallbackServer::Query>> query;
    signIn.waitForCallback(60, [&](auto got) { query = std::move(got); });
    EXPECT_EQ(curlGet(signIn.callbackURL() + "&state=s-0"), " 400");
    // The receiver hands out decoded values, so %2B in the token arrives as "+".
    EXPECT_EQ(curlGet(signIn.callbackURL() + "&state=s-1&token=t%2Bu"), " 200");
    ASSERT_TRUE(waitFor([&] { return query.has_value(); }));
    ASSERT_TRUE(query->has_value());
    EXPECT_EQ((**query).value("token"), "t+u");
}

TEST(LoopbackCallbackServer, TellsLoopbackHTTPAddressesApart)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8000/mcp", true},
        {"http://[::1]:9000/", true},
        {"HTTP://LOCALHOST/x", true},
        {"https://127.0.0.1/", false},
        {"http://user@127.0.0.1/", false},
        {"http://:secret@127.0.0.1/", false},
        {"http://127.0.0.2/", false},
        {"http://localhost.evil.example/", false},
    };
    for (const auto& [text, loopback] : cases)
        EXPECT_EQ(isLoopbackHTTPURL(QUrl(QString::fromLatin1(text))), loopback) << text;
}
