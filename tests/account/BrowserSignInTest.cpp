#include "account/AuthStore.h"
#include "account/SignInSheetModel.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPortProbe.h"
#include "support/MemoryCredentialStore.h"
#include "support/StubAccountServer.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace qv;
using test::StubAccountServer;
using Phase = AuthStore::Phase;
using Step = AuthStore::SignInStep;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
const QString kWeb = QStringLiteral("https://quorvantel.one/app");
const QString kRedirect = QStringLiteral("https://quorvantel.one/app/auth/callback");

QByteArray sessionAnswer(bool success = true, std::optional<QString> refresh = QStringLiteral("rt-new"))
{
    QJsonObject tokens{{"accessToken", "at-new"}, {"expiresIn", 3600}};
    if (refresh)
        tokens.insert("encryptedRefreshToken", *refresh);
    return QJsonDocument(QJsonObject{{"success", success},
                                     {"user", QJsonObject{{"id", "u9"}, {"email", "new@example.com"}}},
                                     {"tokens", tokens}})
        .toJson(QJsonDocument::Compact);
}

// Sends one raw request to the sign-in listener as a browser would and returns the status.
int browse(quint16 port, const QByteArray& method, const QByteArray& target, QByteArray host = {})
{
    if (host.isEmpty())
        host = "127.0.0.1:" + QByteArray::number(port);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(2000))
        return 0;
    socket.write(method + " " + target + " HTTP/1.1\r\nHost: " + host +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket.flush();
    QByteArray answer;
    while (socket.waitForReadyRead(2000))
        answer += socket.readAll();
    const QList<QByteArray> status = answer.left(answer.indexOf("\r\n")).split(' ');
    return status.size() > 1 ? status.at(1).toInt() : 0;
}

// A store against the stub service; the opener plays the browser and keeps the login page,
// and the receiver's five-minute wait is held so the test can end it.
struct BrowserSignIn : testing::Test {
    StubAccountServer server;
    std::shared_ptr<RecordingAnalyticsBackend> analytics = std::make_shared<RecordingAnalyticsBackend>();
    Analytics::OverrideScope scope{analytics};
    std::shared_ptr<test::MemoryCredentialStore> memory = std::make_shared<test::MemoryCredentialStore>();
    QDateTime now = kStart;
    QList<QUrl> opened;
    int broughtForward = 0;
    struct Wait {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
        bool cancelled = false;
    };
    QList<std::shared_ptr<Wait>> waits;
    std::unique_ptr<AuthStore> store;
    qsizetype seen = 0; // captures of earlier rows

    void SetUp() override
    {
        server.script("/auth/desktop/login-init", 200, R"({"success":true,"loginSession":"ls"})");
        AuthStoreEnvironment env;
        env.api = AuthAPI(AuthEnvironment{QUrl(server.url()), QUrl(kWeb)});
        env.store = memory;
        env.now = [this] { return now; };
        env.isApplicationActive = [] { return true; };
        env.browserOpener = [this](const QUrl& url) { opened << url; };
        env.bringToFront = [this] { ++broughtForward; };
        env.sleep = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            auto wait = std::make_shared<Wait>(Wait{delay, std::move(fire)});
            waits << wait;
            return std::function<void()>([wait] { wait->cancelled = true; });
        };
        store = std::make_unique<AuthStore>(std::move(env));
        store->setPhase(Phase::signedOut);
    }

    // Starts a sign-in and waits until the login page is open.
    void startAndWaitForBrowser()
    {
        const qsizetype before = opened.size();
        store->signIn();
        ASSERT_TRUE(test::waitFor([&] { return opened.size() > before; }));
        ASSERT_EQ(store->signInStep(), Step::waitingForBrowser);
    }

    QUrlQuery login() const { return QUrlQuery(opened.constLast()); }
    QUrl callback() const
    {
        return QUrl(login().queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    }
    quint16 port() const { return quint16(callback().port()); }

    // The callback target with the right nonce and state, then `extra`.
    QByteArray target(const QList<std::pair<QString, QString>>& extra, bool rightState = true) const
    {
        QUrlQuery query(callback());
        query.addQueryItem(QStringLiteral("state"), rightState ? login().queryItemValue(QStringLiteral("state"))
                                                               : QStringLiteral("other"));
        for (const auto& [key, value] : extra)
            query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        return ("/callback?" + query.query(QUrl::FullyEncoded)).toUtf8();
    }

    void returnFromBrowser(const QList<std::pair<QString, QString>>& extra)
    {
        ASSERT_EQ(browse(port(), "GET", target(extra)), 200);
    }

    void waitForEnd()
    {
        ASSERT_TRUE(test::waitFor([&] { return !store->isSigningIn(); }));
    }

    QStringList events(const QString& name) const
    {
        QStringList found;
        const auto captures = analytics->captures();
        for (qsizetype i = seen; i < captures.size(); ++i)
            if (captures.at(i).event == name)
                found << name;
        return found;
    }
    QString failureClass() const
    {
        const auto captures = analytics->captures();
        for (qsizetype i = seen; i < captures.size(); ++i)
            if (captures.at(i).event == QLatin1String("auth_sign_in_failed"))
                return *captures.at(i).properties.value(QStringLiteral("error_class")).stringValue();
        return {};
    }
    const StubAccountServer::Request* lastTo(const QByteArray& path) const
    {
        for (qsizetype i = server.requests().size() - 1; i >= 0; --i)
            if (server.requests().at(i).path == path)
                return &server.requests().at(i);
        return nullptr;
    }
};

} // namespace

// Each way the browser can come back, with the request it leads to and where it ends.
TEST_F(BrowserSignIn, TheBrowsersReturnIsJudgedByItsKeys)
{
    using Query = QList<std::pair<QString, QString>>;
    struct Row {
        const char* name;
        Query query;
        int exchangeStatus; // of whichever endpoint the row reaches
        QByteArray answer;
        const char* sentTo;  // empty when no request should go out
        QString error;       // empty for a sign-in that succeeds
        QString errorClass;
        QStringList bodyKeys; // of the callback request
    };
    const QString noCode = QString::fromUtf8(AuthStore::kNoCodeMessage);
    const QString redirect = QString::fromUtf8(AuthStore::kRedirectMessage);
    const QString noSession = QString::fromUtf8(AuthStore::kNoSessionMessage);
    const Row rows[] = {
        {"desktop code", {{"desktopCode", "dc"}}, 200, sessionAnswer(), "/auth/desktop/exchange", {}, {}, {}},
        {"web code with its state", {{"code", "c1"}, {"redirectUri", kRedirect}, {"oauthState", "os"}}, 200,
         sessionAnswer(), "/auth/desktop/callback", {}, {}, {"code", "deviceFingerprint", "redirectUri", "state"}},
        {"web code without state", {{"code", "c1"}, {"redirectUri", kRedirect}}, 200, sessionAnswer(),
         "/auth/desktop/callback", {}, {}, {"code", "deviceFingerprint", "redirectUri"}},
        {"both codes: the exchange wins", {{"code", "c1"}, {"redirectUri", kRedirect}, {"desktopCode", "dc"}}, 200,
         sessionAnswer(), "/auth/desktop/exchange", {}, {}, {}},
        {"empty description hides the error", {{"error_description", ""}, {"error", "boom"}, {"desktopCode", "dc"}},
         200, sessionAnswer(), "/auth/desktop/exchange", {}, {}, {}},
        {"redirect with a trailing slash", {{"code", "c1"}, {"redirectUri", kRedirect + "/"}}, 200, {}, "",
         redirect, "protocol", {}},
        {"redirect missing", {{"code", "c1"}}, 200, {}, "", redirect, "protocol", {}},
        {"description shown as it came", {{"error_description", "Account locked"}, {"error", "x"}}, 200, {}, "",
         "Account locked", "unknown", {}},
        {"error alone", {{"error", "access_denied"}}, 200, {}, "", "access_denied", "unknown", {}},
        {"nothing but the listener's keys", {}, 200, {}, "", noCode, "protocol", {}},
        {"empty codes", {{"desktopCode", ""}, {"code", ""}}, 200, {}, "", noCode, "protocol", {}},
        {"unsuccessful answer", {{"desktopCode", "dc"}}, 200, sessionAnswer(false), "/auth/desktop/exchange",
         noSession, "rejected", {}},
        {"empty refresh token", {{"desktopCode", "dc"}}, 200, sessionAnswer(true, QString()),
         "/auth/desktop/exchange", noSession, "rejected", {}},
        {"no refresh token", {{"desktopCode", "dc"}}, 200, sessionAnswer(true, std::nullopt),
         "/auth/desktop/exchange", noSession, "rejected", {}},
        {"service refuses", {{"desktopCode", "dc"}}, 401, R"({"code":"BAD_CODE","message":"Code expired."})",
         "/auth/desktop/exchange", "Code expired.", "rejected", {}},
        {"service down", {{"desktopCode", "dc"}}, 503, {}, "/auth/desktop/exchange", "Quorvantel returned 503.",
         "network", {}},
        {"unreadable answer", {{"desktopCode", "dc"}}, 200, "[]", "/auth/desktop/exchange",
         "Quorvantel sent something this build doesn't understand.", "protocol", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        server.script("/auth/desktop/exchange", row.exchangeStatus, row.answer);
        server.script("/auth/desktop/callback", row.exchangeStatus, row.answer);
        const qsizetype requestsBefore = server.requests().size();
        startAndWaitForBrowser();
        returnFromBrowser(row.query);
        waitForEnd();

        const bool toService = server.requests().size() > requestsBefore + 1; // login-init is one
        EXPECT_EQ(toService, QByteArray(row.sentTo).size() > 0);
        if (toService)
            EXPECT_EQ(server.requests().constLast().path, QByteArray(row.sentTo));
        if (!row.bodyKeys.isEmpty()) {
            const QJsonObject body = QJsonDocument::fromJson(lastTo("/auth/desktop/callback")->body).object();
            EXPECT_EQ(body.keys(), row.bodyKeys);
            EXPECT_EQ(body.value("redirectUri").toString(), kRedirect);
            EXPECT_EQ(body.value("deviceFingerprint").toString(), memory->fingerprint);
            if (body.contains("state"))
                EXPECT_EQ(body.value("state").toString(), "os");
        }
        if (row.error.isEmpty()) {
            EXPECT_EQ(store->phase(), Phase::signedIn);
            EXPECT_EQ(store->lastError(), std::nullopt);
            ASSERT_TRUE(memory->stored);
            EXPECT_EQ(memory->stored->encryptedRefreshToken, "rt-new");
            EXPECT_EQ(memory->stored->deviceFingerprint, memory->fingerprint);
            EXPECT_EQ(memory->stored->accessTokenExpiresAt, kStart.addSecs(3600));
            EXPECT_EQ(store->userEmail(), "new@example.com");
            EXPECT_EQ(events("auth_sign_in_completed").size(), 1);
            EXPECT_EQ(broughtForward, 1);
        } else {
            EXPECT_EQ(store->phase(), Phase::signedOut);
            EXPECT_EQ(store->lastError(), row.error);
            EXPECT_EQ(failureClass(), row.errorClass);
            EXPECT_FALSE(memory->stored);
            EXPECT_FALSE(store->credentials());
            EXPECT_EQ(broughtForward, 0);
        }
        EXPECT_TRUE(test::refusesConnections(port())) << "the listener ends with the return";
        store.reset();
        seen = analytics->captures().size();
        memory = std::make_shared<test::MemoryCredentialStore>();
        opened.clear();
        broughtForward = 0;
    }
}

// Requests the listener turns away do not end the sign-in; the right one after them does.
TEST_F(BrowserSignIn, ProbesBeforeTheRealReturnKeepTheWaitGoing)
{
    server.script("/auth/desktop/exchange", 200, sessionAnswer());
    startAndWaitForBrowser();
    const QByteArray good = target({{"desktopCode", "dc"}});
    QByteArray wrongNonce = good;
    wrongNonce.replace("marrowlake_nonce=", "marrowlake_nonce=x");
    EXPECT_EQ(browse(port(), "GET", good, "evil.example:80"), 403);
    EXPECT_EQ(browse(port(), "GET", wrongNonce), 403);
    EXPECT_EQ(browse(port(), "GET", target({{"desktopCode", "dc"}}, false)), 400);
    EXPECT_EQ(browse(port(), "POST", good), 404);
    EXPECT_EQ(browse(port(), "GET", "/other?" + good.mid(good.indexOf('?') + 1)), 404);
    QCoreApplication::processEvents();
    EXPECT_EQ(store->phase(), Phase::signingIn);
    EXPECT_EQ(store->signInStep(), Step::waitingForBrowser);

    returnFromBrowser({{"desktopCode", "dc"}});
    waitForEnd();
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_TRUE(events("auth_sign_in_failed").isEmpty());
}

TEST_F(BrowserSignIn, FiveMinutesWithoutTheBrowserEndTheSignIn)
{
    startAndWaitForBrowser();
    std::shared_ptr<Wait> wait;
    for (const auto& w : waits)
        if (w->delay == 300s && !w->cancelled)
            wait = w;
    ASSERT_TRUE(wait) << "the receiver waits five minutes on the injected clock";
    const quint16 listener = port();
    wait->fire();
    waitForEnd();
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->lastError(), QString::fromUtf8(AuthStore::kTimeoutMessage));
    EXPECT_EQ(failureClass(), "timeout");
    EXPECT_TRUE(test::refusesConnections(listener));
}

TEST_F(BrowserSignIn, AFailedLoginStartEndsSignedOutWithItsText)
{
    server.script("/auth/desktop/login-init", 503, {});
    store->signIn();
    EXPECT_EQ(store->signInStep(), Step::starting);
    waitForEnd();
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->lastError(), QString::fromUtf8(AuthStore::kLoginInitMessage));
    EXPECT_EQ(failureClass(), "unknown");
    EXPECT_TRUE(opened.isEmpty());
}

// A prepared sign-in opens the page within the click; a second click changes nothing.
TEST_F(BrowserSignIn, APreparedSignInOpensTheBrowserAtOnce)
{
    store->setSignInSheetShown(true);
    store->prewarmSignIn();
    ASSERT_TRUE(test::waitFor([&] { return store->hasPrewarmedHandoff(); }));
    QList<Step> steps;
    QObject::connect(store.get(), &AuthStore::phaseChanged, [&] { steps << store->signInStep(); });

    store->signIn();
    EXPECT_EQ(opened.size(), 1) << "opened before signIn returned";
    EXPECT_EQ(steps, QList<Step>{Step::waitingForBrowser});
    const qint64 generation = store->signInGeneration();
    store->signIn();
    EXPECT_EQ(store->signInGeneration(), generation);
    EXPECT_EQ(events("auth_sign_in_started").size(), 1);
    const auto started = analytics->captures().constFirst();
    ASSERT_EQ(started.event, "auth_sign_in_started");
    EXPECT_EQ(*started.properties.value("prewarmed").boolValue(), true);
    store->reopenSignInPage();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0), opened.at(1));
}

// A cancel while waiting leaves no error, sends no failure and closes the listener.
TEST_F(BrowserSignIn, CancelWhileWaitingClosesTheListenerQuietly)
{
    startAndWaitForBrowser();
    const quint16 listener = port();
    store->cancelSignIn();
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->lastError(), std::nullopt);
    EXPECT_TRUE(test::refusesConnections(listener));
    QCoreApplication::processEvents();
    EXPECT_TRUE(events("auth_sign_in_failed").isEmpty());
    EXPECT_FALSE(store->isSigningIn());
}

// A cancel while the sign-in is still starting (its login request not answered yet) closes
// the listener it opened at once, and the late answer opens no page.
TEST_F(BrowserSignIn, CancelWhileStartingClosesTheListenerAtOnce)
{
    StubAccountServer::Answer slow;
    slow.status = 200;
    slow.body = R"({"success":true,"loginSession":"ls"})";
    slow.delayMs = 2000;
    server.script("/auth/desktop/login-init", slow);
    store->signIn();
    ASSERT_TRUE(test::waitFor([&] { return lastTo("/auth/desktop/login-init") != nullptr; }));
    ASSERT_EQ(store->signInStep(), Step::starting);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(lastTo("/auth/desktop/login-init")->body));
    ASSERT_TRUE(m.hasMatch()) << lastTo("/auth/desktop/login-init")->body.toStdString();
    const quint16 listener = quint16(m.captured(1).toUInt());
    ASSERT_TRUE(test::acceptsConnections(listener));

    store->cancelSignIn();
    EXPECT_TRUE(test::refusesConnections(listener));
    EXPECT_EQ(store->phase(), Phase::signedOut);
    test::waitFor([] { return false; }, 2300);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->lastError(), std::nullopt);
}

// What a cancelled or replaced sign-in still hears from the service changes nothing.
TEST_F(BrowserSignIn, ALateAnswerActsOnlyForTheCurrentSignIn)
{
    struct Row {
        const char* name;
        int status;
        QByteArray answer;
        bool startAgain;
    };
    const Row rows[] = {
        {"old exchange fails after a new start", 500, {}, true},
        {"good answer after a cancel", 200, sessionAnswer(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        StubAccountServer::Answer late;
        late.status = row.status;
        late.body = row.answer;
        late.delayMs = 300;
        server.script("/auth/desktop/exchange", late);
        const qsizetype base = server.requests().size();
        startAndWaitForBrowser();
        returnFromBrowser({{"desktopCode", "dc"}});
        ASSERT_TRUE(test::waitFor([&] { return store->signInStep() == Step::exchanging; }));
        store->cancelSignIn();
        EXPECT_EQ(store->phase(), Phase::signedOut);
        if (row.startAgain)
            startAndWaitForBrowser();
        // The old answer arrives meanwhile.
        test::waitFor([&] { return false; }, 600);
        int exchanges = 0;
        for (qsizetype i = base; i < server.requests().size(); ++i)
            exchanges += server.requests().at(i).path == "/auth/desktop/exchange";
        ASSERT_EQ(exchanges, 1);

        EXPECT_EQ(store->phase(), row.startAgain ? Phase::signingIn : Phase::signedOut);
        EXPECT_EQ(store->isSigningIn(), row.startAgain);
        EXPECT_EQ(store->lastError(), std::nullopt);
        EXPECT_TRUE(events("auth_sign_in_failed").isEmpty());
        EXPECT_TRUE(events("auth_sign_in_completed").isEmpty());
        EXPECT_FALSE(memory->stored);
        EXPECT_FALSE(store->credentials());
        if (row.startAgain) {
            server.script("/auth/desktop/exchange", 200, sessionAnswer());
            returnFromBrowser({{"desktopCode", "dc2"}});
            waitForEnd();
            EXPECT_EQ(store->phase(), Phase::signedIn);
        }
        store.reset();
        seen = analytics->captures().size();
        memory = std::make_shared<test::MemoryCredentialStore>();
        opened.clear();
    }
}

// Signing out while signed in by the browser stops nothing else and forgets the session.
TEST_F(BrowserSignIn, SignOutAfterASignInForgetsTheSession)
{
    server.script("/auth/desktop/exchange", 200, sessionAnswer());
    startAndWaitForBrowser();
    returnFromBrowser({{"desktopCode", "dc"}});
    waitForEnd();
    ASSERT_EQ(store->phase(), Phase::signedIn);
    store->signOut(AuthStore::SignOutReason::settings);
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_FALSE(memory->stored);
    store->signIn();
    EXPECT_EQ(store->phase(), Phase::signingIn) << "a new sign-in may start at once";
}

// The sheet walks the user through a sign-in: showing it prepares one, its blocks follow the
// steps, Esc cancels a running sign-in and otherwise closes it, dropping what was prepared.
TEST_F(BrowserSignIn, TheSheetFollowsTheSignInAndPreparesItWhileShown)
{
    SignInSheetModel sheet(store.get());
    const auto state = [&] {
        return QStringList{sheet.inProgress() ? "progress" : "idle", sheet.progressTitle(), sheet.progressSubtitle(),
                           sheet.canReopenBrowser() ? "reopen" : "", sheet.primaryTitle(), sheet.errorText()};
    };
    EXPECT_EQ(state(), (QStringList{"idle", "", "", "", "Sign in", ""}));
    sheet.setShown(true);
    ASSERT_TRUE(test::waitFor([&] { return store->hasPrewarmedHandoff(); })) << "shown: prepared ahead";

    sheet.signIn();
    EXPECT_EQ(state(), (QStringList{"progress", "Finish signing in in your browser.",
                                    "This window picks up the moment you're done.", "reopen", "Sign in", ""}));
    sheet.openBrowserAgain();
    EXPECT_EQ(opened.size(), 2);
    sheet.cancel();
    EXPECT_TRUE(sheet.shown()) << "Esc first stops the sign-in";
    EXPECT_EQ(state().constFirst(), "idle");

    server.script("/auth/desktop/exchange", 401, R"({"message":"That code was already used."})");
    sheet.signIn();
    EXPECT_EQ(sheet.progressTitle(), "Opening your browser…") << "nothing prepared after the cancel";
    ASSERT_TRUE(test::waitFor([&] { return sheet.canReopenBrowser(); }));
    returnFromBrowser({{"desktopCode", "dc"}});
    waitForEnd();
    EXPECT_EQ(state(), (QStringList{"idle", "", "", "", "Try again", "That code was already used."}));

    sheet.cancel();
    EXPECT_FALSE(sheet.shown());
    EXPECT_FALSE(store->signInSheetShown());

    sheet.setShown(true);
    server.script("/auth/desktop/exchange", 200, sessionAnswer());
    sheet.signIn();
    ASSERT_TRUE(test::waitFor([&] { return sheet.canReopenBrowser(); }));
    returnFromBrowser({{"desktopCode", "dc"}});
    waitForEnd();
    EXPECT_EQ(store->phase(), Phase::signedIn);
    EXPECT_FALSE(sheet.shown()) << "signed in: the sheet has done its work";
}

// A click while a sign-in is being prepared waits for that one instead of making another;
// a cancel meanwhile makes none at all.
TEST_F(BrowserSignIn, AClickDuringPreparationUsesThePreparedSignIn)
{
    StubAccountServer::Answer slow;
    slow.body = R"({"success":true,"loginSession":"ls"})";
    slow.delayMs = 300;
    server.script("/auth/desktop/login-init", slow);
    const auto logins = [&] {
        int n = 0;
        for (const auto& request : server.requests())
            n += request.path == "/auth/desktop/login-init";
        return n;
    };
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "joined");
        const int before = logins();
        store->setSignInSheetShown(true);
        store->prewarmSignIn();
        ASSERT_TRUE(store->prewarmer().isMinting());
        store->signIn();
        QCoreApplication::processEvents();
        if (cancel)
            store->cancelSignIn();
        test::waitFor([&] { return false; }, 700);
        EXPECT_EQ(logins() - before, 1);
        EXPECT_EQ(opened.size(), cancel ? 0 : 1);
        EXPECT_EQ(store->phase(), cancel ? Phase::signedOut : Phase::signingIn);
        store->cancelSignIn();
        store->setSignInSheetShown(false);
        opened.clear();
    }
}
