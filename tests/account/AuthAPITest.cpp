#include "account/AuthAPI.h"
#include "support/EventLoopWait.h"
#include "support/StubAccountServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv;
using test::StubAccountServer;

namespace {

template <class T>
using Result = Expected<T, AuthAPIError>;

// Runs one operation to its completion, checking that it answers later and only once.
template <class T, class Call>
Result<T> await(Call call)
{
    std::optional<Result<T>> result;
    int calls = 0;
    call([&](Result<T> answer) {
        ++calls;
        result.emplace(std::move(answer));
    });
    EXPECT_FALSE(result.has_value()) << "answered before the request was sent";
    EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    return result ? std::move(*result) : Result<T>(unexpected(AuthAPIError::transport(QStringLiteral("never answered"))));
}

QByteArray json(const char* text)
{
    return QByteArray(text);
}

const char* userJSON = R"({"id":"u1","email":"a@example.com","emailVerified":true,"roles":["admin"]})";
const char* tokensJSON = R"({"accessToken":"at-2","encryptedRefreshToken":"rt-2","expiresIn":3600.5})";

QByteArray sessionJSON(bool success)
{
    return QByteArray(R"({"success":)") + (success ? "true" : "false") + R"(,"user":)" + userJSON + R"(,"tokens":)"
           + tokensJSON + "}";
}

QSet<QString> bodyKeys(const QByteArray& body)
{
    QSet<QString> keys;
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        EXPECT_TRUE(it.value().isString()) << "every body member is text";
        keys.insert(it.key());
    }
    return keys;
}

// The standard headers must arrive in their fixed order, whatever the HTTP stack adds.
void expectStandardHeaderOrder(const StubAccountServer::Request& request, bool bearer)
{
    QList<QByteArray> wanted{"Content-Type", "Accept", "X-App-Name", "X-App-Version", "User-Agent"};
    if (bearer)
        wanted.append("Authorization");
    QList<QByteArray> seen;
    for (const QByteArray& name : request.headerNames()) {
        for (const QByteArray& w : wanted) {
            if (name.compare(w, Qt::CaseInsensitive) == 0)
                seen.append(w);
        }
    }
    EXPECT_EQ(seen, wanted);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("X-App-Name"), "quorvantel-one");
    EXPECT_EQ(request.header("X-App-Version"), AuthAPI::appVersion().toUtf8());
    EXPECT_EQ(request.header("User-Agent"), AuthAPI::userAgent().toUtf8());
}

class AuthAPIRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests run unsigned unless they give a key of their own.
        qunsetenv("QVONE_DESKTOP_LOGIN_SECRET");
        AuthAPI::captureDesktopLoginSecret();
    }

    AuthAPI api(const QString& basePath = QString()) const
    {
        return AuthAPI(AuthEnvironment{QUrl(server.url(basePath)), QUrl(QStringLiteral("https://quorvantel.one"))});
    }

    StubAccountServer server;
};

} // namespace

TEST_F(AuthAPIRequests, EachOperationSendsItsRequestAndDecodesItsRecord)
{
    struct Row {
        const char* name;
        QByteArray path;
        QByteArray answer;
        QByteArray method;
        QSet<QString> bodyKeys;
        bool bearer;
        // Sends the operation and describes the record it decoded, or the error.
        std::function<QString(const AuthAPI&)> run;
        QString record;
    };
    const auto describeError = [](const AuthAPIError& e) { return QStringLiteral("error: ") + e.errorDescription(); };
    const Row rows[] = {
        {"loginInit", "/auth/desktop/login-init", json(R"({"success":true,"loginSession":"ls-1","expiresIn":600.5,"extra":1})"),
         "POST", {"redirectUri", "deviceFingerprint"}, false,
         [&](const AuthAPI& api) {
             auto r = await<DesktopLoginInitResponse>([&](auto done) { api.loginInit("http://127.0.0.1:1/callback", "fp", done); });
             return r ? QStringLiteral("%1 %2 %3").arg(r->success).arg(r->loginSession).arg(r->expiresIn.value_or(-1)) : describeError(r.error());
         },
         "1 ls-1 600.5"},
        {"exchange", "/auth/desktop/exchange", sessionJSON(false), "POST", {"code", "deviceFingerprint"}, false,
         [&](const AuthAPI& api) {
             auto r = await<DesktopSessionResponse>([&](auto done) { api.exchange("code-1", "fp", done); });
             return r ? QStringLiteral("%1 %2 %3").arg(r->success).arg(r->user.email, r->tokens.accessToken) : describeError(r.error());
         },
         "0 a@example.com at-2"},
        {"refresh", "/auth/desktop/refresh", QByteArray(R"({"success":false,"tokens":)") + tokensJSON + "}", "POST",
         {"encryptedRefreshToken", "deviceFingerprint"}, false,
         [&](const AuthAPI& api) {
             auto r = await<AuthTokens>([&](auto done) { api.refresh("rt-1", "fp", done); });
             return r ? QStringLiteral("%1 %2 %3").arg(r->accessToken, r->encryptedRefreshToken.value_or("-")).arg(r->expiresIn) : describeError(r.error());
         },
         "at-2 rt-2 3600.5"},
        {"me", "/auth/me", QByteArray(R"({"user":)") + userJSON + "}", "GET", {}, true,
         [&](const AuthAPI& api) {
             auto r = await<MeResponse>([&](auto done) { api.me("at-1", done); });
             return r ? r->user.id + QLatin1Char(' ') + r->user.roles.join(',') : describeError(r.error());
         },
         "u1 admin"},
        {"creditBalance", "/credits/balance", json(R"({"balance":9007199254740993,"cycleBalance":5})"), "GET", {}, true,
         [&](const AuthAPI& api) {
             auto r = await<CreditBalance>([&](auto done) { api.creditBalance("at-1", done); });
             return r ? QStringLiteral("%1 %2").arg(r->balance).arg(r->currentCycleGranted) : describeError(r.error());
         },
         "9007199254740993 5"},
        {"post", "/auth/desktop/callback", sessionJSON(true), "POST", {"state", "nonce"}, false,
         [&](const AuthAPI& api) {
             auto r = await<DesktopSessionResponse>([&](auto done) {
                 api.post<DesktopSessionResponse>("auth/desktop/callback", {{"state", "s"}, {"nonce", "n"}},
                                                  {{"X-Trace", "t-1"}}, done);
             });
             return r ? r->user.id : describeError(r.error());
         },
         "u1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.script(row.path, 200, row.answer);
        const qsizetype before = server.requests().size();
        EXPECT_EQ(row.run(api()), row.record);
        ASSERT_EQ(server.requests().size(), before + 1);
        const StubAccountServer::Request& sent = server.requests().last();
        EXPECT_EQ(sent.method, row.method);
        EXPECT_EQ(sent.path, row.path);
        expectStandardHeaderOrder(sent, row.bearer);
        if (row.bearer)
            EXPECT_EQ(sent.header("Authorization"), "Bearer at-1");
        else
            EXPECT_FALSE(sent.hasHeader("Authorization"));
        if (row.method == "POST")
            EXPECT_EQ(bodyKeys(sent.body), row.bodyKeys);
        else
            EXPECT_TRUE(sent.body.isEmpty());
    }
    EXPECT_EQ(server.requests().last().header("X-Trace"), "t-1");
}

TEST_F(AuthAPIRequests, PathsGoUnderABasePathAndCallerHeadersReplaceStandardOnes)
{
    server.script("/v1/auth/desktop/exchange", 200, sessionJSON(true));
    auto r = await<DesktopSessionResponse>([&](auto done) {
        api(QStringLiteral("/v1")).post<DesktopSessionResponse>("auth/desktop/exchange", {{"code", "c"}},
                                                                 {{"x-app-name", "other"}}, done);
    });
    ASSERT_TRUE(r) << r.error().errorDescription().toStdString();
    const auto& sent = server.requests().last();
    EXPECT_EQ(sent.path, "/v1/auth/desktop/exchange");
    int appNames = 0;
    for (const auto& [name, value] : sent.headers) {
        if (name.compare("X-App-Name", Qt::CaseInsensitive) == 0) {
            ++appNames;
            EXPECT_EQ(value, "other");
        }
    }
    EXPECT_EQ(appNames, 1);
}

TEST_F(AuthAPIRequests, AnswersBecomeOneErrorWithTheServersWords)
{
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        AuthAPIError::Kind kind;
        std::optional<QString> code;
        std::optional<QString> message;
        QString description;
    };
    const QString decoding = QStringLiteral("Quorvantel sent something this build doesn't understand.");
    const Row rows[] = {
        {"401 without body", 401, "", AuthAPIError::Kind::http, {}, {}, "Quorvantel returned 401."},
        {"message list beats detail", 422, R"({"message":["Email is required.","Password is short."],"detail":"d"})",
         AuthAPIError::Kind::http, {}, "Email is required. Password is short.", "Email is required. Password is short."},
        {"detail beats message", 400, R"({"message":"m","detail":"Try later.","code":"E1"})", AuthAPIError::Kind::http,
         "E1", "Try later.", "Try later."},
        {"numeric code falls back to error", 403, R"({"code":7,"error":"forbidden"})", AuthAPIError::Kind::http,
         "forbidden", {}, "Quorvantel returned 403."},
        {"body that is not JSON", 500, "<html>oops</html>", AuthAPIError::Kind::http, {}, {}, "Quorvantel returned 500."},
        {"body that is an array", 502, R"(["x"])", AuthAPIError::Kind::http, {}, {}, "Quorvantel returned 502."},
        {"success without body", 200, "", AuthAPIError::Kind::decoding, {}, {}, decoding},
        {"success with a numeric id", 200, R"({"user":{"id":1,"email":"a@b"}})", AuthAPIError::Kind::decoding, {}, {}, decoding},
        {"success with null user", 201, R"({"user":null})", AuthAPIError::Kind::decoding, {}, {}, decoding},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.script("/auth/me", row.status, row.body);
        auto r = await<MeResponse>([&](auto done) { api().me("at", done); });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, row.kind);
        EXPECT_EQ(r.error().status, row.kind == AuthAPIError::Kind::http ? row.status : 0);
        EXPECT_EQ(r.error().code, row.code);
        EXPECT_EQ(r.error().message, row.message);
        EXPECT_EQ(r.error().errorDescription(), row.description);
    }
}

TEST(AuthAPIErrorBody, ReadsCodeAndMessageAndNeverFails)
{
    using Body = AuthAPI::ErrorBody;
    const std::pair<const char*, Body> rows[] = {
        {R"({"code":"c","error":"e"})", {"c", {}}},
        {R"({"error":"e","message":"m"})", {"e", "m"}},
        {R"({"message":["a",1],"detail":"d"})", {{}, "d"}}, // a list with a number is no list of texts
        {R"({"message":[]})", {{}, ""}},
        {R"({"detail":5,"message":"m"})", {{}, "m"}},
        {"null", {}},
        {"\"text\"", {}},
        {"{", {}},
        {"", {}},
    };
    for (const auto& [text, body] : rows)
        EXPECT_EQ(AuthAPI::decodeErrorBody(QByteArray(text)), body) << text;
}

TEST_F(AuthAPIRequests, ARedirectElsewhereIsTheAnswerAndTheTokenStaysHere)
{
    StubAccountServer elsewhere;
    elsewhere.script("/auth/me", 200, QByteArray(R"({"user":)") + userJSON + "}");
    server.script("/auth/me", {302, "", {{"Location", elsewhere.url("/auth/me").toUtf8()}}});
    auto r = await<MeResponse>([&](auto done) { api().me("secret-token", done); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AuthAPIError::Kind::http);
    EXPECT_EQ(r.error().status, 302);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(elsewhere.connections(), 0);

    // Within the same origin a redirect is followed.
    server.script("/old/me", {307, "", {{"Location", "/auth/me"}}});
    server.script("/auth/me", 200, QByteArray(R"({"user":)") + userJSON + "}");
    auto followed = await<MeResponse>([&](auto done) {
        api().perform<MeResponse>(api().buildRequest("old/me", true, QStringLiteral("t")), std::nullopt, done);
    });
    ASSERT_TRUE(followed) << followed.error().errorDescription().toStdString();
    EXPECT_EQ(server.requests().last().path, "/auth/me");
}

TEST_F(AuthAPIRequests, NoAnswerIsATransportError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    const AuthAPI refused(AuthEnvironment{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QUrl()});
    auto r = await<MeResponse>([&](auto done) { refused.me("t", done); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AuthAPIError::Kind::transport);
    EXPECT_TRUE(r.error().message.has_value() && !r.error().message->isEmpty());

    // Headers and part of a body, then silence: the session's wait for data runs out.
    QNetworkAccessManager impatient;
    AuthAPI::configureEphemeral(impatient, std::chrono::milliseconds(300));
    server.script("/credits/balance", {200, R"({"balance":)", {}, 0, true});
    const AuthAPI stalled(AuthEnvironment{QUrl(server.url()), QUrl()}, &impatient);
    auto s = await<CreditBalance>([&](auto done) { stalled.creditBalance("t", done); });
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, AuthAPIError::Kind::transport);
}

TEST_F(AuthAPIRequests, TheSharedSessionKeepsNoCookiesAndAnswersOnTheMainThread)
{
    QNetworkAccessManager* shared = AuthAPI::sharedSession();
    EXPECT_EQ(shared, AuthAPI::sharedSession());
    EXPECT_EQ(api().session(), shared);
    EXPECT_EQ(shared->transferTimeout(), 20000);
    EXPECT_EQ(shared->cache(), nullptr);
    EXPECT_EQ(shared->thread(), QCoreApplication::instance()->thread());

    server.script("/auth/me", {200, QByteArray(R"({"user":)") + userJSON + "}", {{"Set-Cookie", "sid=abc; Path=/"}}});
    ASSERT_TRUE(await<MeResponse>([&](auto done) { api().me("t", done); }));
    ASSERT_TRUE(await<MeResponse>([&](auto done) { api().me("t", done); }));
    EXPECT_FALSE(server.requests().last().hasHeader("Cookie"));
    EXPECT_TRUE(shared->cookieJar()->cookiesForUrl(QUrl(server.url("/auth/me"))).isEmpty());

    // Called from another thread, the completion still runs on the main thread.
    std::optional<Result<MeResponse>> result;
    QThread* answeredOn = nullptr;
    const AuthAPI client = api();
    QThread* worker = QThread::create([&] {
        client.me("t", [&](Result<MeResponse> r) {
            answeredOn = QThread::currentThread();
            result.emplace(std::move(r));
        });
    });
    worker->start();
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
    worker->wait();
    delete worker;
    EXPECT_TRUE(*result);
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
}

TEST(AuthAPISignature, HMACMatchesRFC4231)
{
    const QByteArray longKey(131, '\xaa');
    QByteArray case4Key;
    for (char b = 1; b <= 25; ++b)
        case4Key.append(b);
    const std::tuple<QByteArray, QByteArray, const char*> rows[] = {
        {QByteArray(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {QByteArray(20, '\xaa'), QByteArray(50, '\xdd'), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {case4Key, QByteArray(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {longKey,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& [key, data, mac] : rows)
        EXPECT_EQ(AuthAPI::hmacSHA256(key, data).toHex(), QByteArray(mac));
}

TEST(AuthAPISignature, CanonicalTextIsSignedAsHexAndEveryPartCounts)
{
    const QString fingerprint = QString(QStringLiteral("ab")).repeated(32);
    const QString redirect = QStringLiteral("http://127.0.0.1:5000/callback");
    const QString golden = AuthAPI::loginSignature(1700000000123, redirect, fingerprint, "secret");
    EXPECT_EQ(golden, QStringLiteral("debe047eb43665ee6733a480f1733355d0fadae95c13e50398ba866e2a088c3b"));
    EXPECT_EQ(AuthAPI::loginSignature(1700000000123, redirect + QStringLiteral("?x=\u00fc"), fingerprint, "s\xc3\xa9" "cret"),
              QStringLiteral("8fcdb43857c603bb15a7ec3ab3a0e9b86db86899e6a7215e8617d94974cc4120"));
    EXPECT_NE(AuthAPI::loginSignature(1700000000124, redirect, fingerprint, "secret"), golden);
    EXPECT_NE(AuthAPI::loginSignature(1700000000123, redirect + QLatin1Char('/'), fingerprint, "secret"), golden);
    EXPECT_NE(AuthAPI::loginSignature(1700000000123, redirect, fingerprint.left(63), "secret"), golden);
}

TEST_F(AuthAPIRequests, LoginInitIsSignedOnlyWithAKeyTakenOutOfTheEnvironment)
{
    server.script("/auth/desktop/login-init", 200, R"({"success":true,"loginSession":"ls"})");
    const auto send = [&] {
        return await<DesktopLoginInitResponse>([&](auto done) { api().loginInit("http://127.0.0.1:9/cb", "fp-1", done); });
    };
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value)
            qputenv("QVONE_DESKTOP_LOGIN_SECRET", value);
        else
            qunsetenv("QVONE_DESKTOP_LOGIN_SECRET");
        AuthAPI::captureDesktopLoginSecret();
        EXPECT_FALSE(AuthAPI::desktopLoginSecret());
        ASSERT_TRUE(send());
        EXPECT_FALSE(server.requests().last().hasHeader("X-Desktop-Timestamp"));
        EXPECT_FALSE(server.requests().last().hasHeader("X-Desktop-Signature"));
    }

    qputenv("QVONE_DESKTOP_LOGIN_SECRET", "k3y");
    AuthAPI::captureDesktopLoginSecret();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QVONE_DESKTOP_LOGIN_SECRET"));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(send());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const auto& sent = server.requests().last();
    const qint64 stamp = sent.header("X-Desktop-Timestamp").toLongLong();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(sent.header("X-Desktop-Signature"),
              AuthAPI::loginSignature(stamp, "http://127.0.0.1:9/cb", "fp-1", "k3y").toLatin1());
}
