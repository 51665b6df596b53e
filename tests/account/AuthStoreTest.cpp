#include "account/AuthStore.h"
#include "account/EncryptedFileCredentialStore.h"
#include "support/EventLoopWait.h"
#include "support/MemoryCredentialStore.h"
#include "support/StubAccountServer.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using test::StubAccountServer;
using Phase = AuthStore::Phase;
using namespace std::chrono_literals;

namespace {

using TokenResult = Expected<QString, AuthAPIError>;

const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

AuthUser user(const QString& id = QStringLiteral("u1"))
{
    return {id, QStringLiteral("a@example.com"), true, {}};
}

QByteArray tokensAnswer(const QString& access, std::optional<QString> refresh, double expiresIn = 3600)
{
    QJsonObject tokens{{"accessToken", access}, {"expiresIn", expiresIn}};
    if (refresh)
        tokens.insert("encryptedRefreshToken", *refresh);
    return QJsonDocument(QJsonObject{{"success", true}, {"tokens", tokens}}).toJson(QJsonDocument::Compact);
}

QByteArray meAnswer(const QString& id, const QString& email)
{
    return QJsonDocument(QJsonObject{{"user", QJsonObject{{"id", id}, {"email", email}, {"emailVerified", true}}}})
        .toJson(QJsonDocument::Compact);
}

// One store against the stub service, on clocks the test moves.
struct AuthStoreTest : testing::Test {
    StubAccountServer server;
    std::shared_ptr<RecordingAnalyticsBackend> analytics = std::make_shared<RecordingAnalyticsBackend>();
    Analytics::OverrideScope scope{analytics};
    QDateTime now = kStart;
    std::chrono::steady_clock::time_point steady{};
    std::shared_ptr<test::MemoryCredentialStore> memory = std::make_shared<test::MemoryCredentialStore>();
    std::unique_ptr<AuthStore> store;

    void make(std::shared_ptr<CredentialStore> credentials = nullptr)
    {
        AuthStoreEnvironment env;
        env.api = AuthAPI(AuthEnvironment{QUrl(server.url()), QUrl(QStringLiteral("https://quorvantel.one"))});
        env.store = credentials ? credentials : memory;
        env.now = [this] { return now; };
        env.steadyNow = [this] { return steady; };
        store = std::make_unique<AuthStore>(std::move(env));
    }

    StoredCredentials session(double secondsLeft, const QString& access = QStringLiteral("at-1")) const
    {
        return {user(), access, now.addMSecs(qint64(secondsLeft * 1000)), QStringLiteral("rt-1"), QStringLiteral("fp-1")};
    }

    // A signed-in store whose token has `secondsLeft`, made without any request.
    void signedIn(double secondsLeft)
    {
        make();
        store->beginSession(session(secondsLeft));
        memory->log.clear();
    }

    // Requests from `base` on, so that rows of one table share the stub.
    qsizetype base = 0;
    int requestsTo(const QByteArray& path) const
    {
        int n = 0;
        for (qsizetype i = base; i < server.requests().size(); ++i)
            n += server.requests().at(i).path == path;
        return n;
    }
    int refreshes() const { return requestsTo("/auth/desktop/refresh"); }

    std::optional<TokenResult> token()
    {
        std::optional<TokenResult> result;
        store->validAccessToken([&](TokenResult r) { result.emplace(std::move(r)); });
        test::waitFor([&] { return result.has_value(); }, 5000);
        return result;
    }

    QStringList signedOutSources() const
    {
        QStringList sources;
        for (const auto& c : analytics->captures())
            if (c.event == QLatin1String("auth_signed_out"))
                sources << *c.properties.value(QStringLiteral("source")).stringValue();
        return sources;
    }
};

} // namespace

// One row per line of the launch table, on the real encrypted store in a temporary folder.
TEST_F(AuthStoreTest, RestoreEndsWhereTheStoredSessionLeadsIt)
{
    enum class Disk { nothing, marker, box, damagedBox };
    struct Row {
        const char* name;
        Disk disk;
        double secondsLeft;
        int refreshStatus;
        Phase phase;
        int refreshes;
        QStringList signedOut;
        QString tokenAfter;
    };
    const Row rows[] = {
        {"nothing stored", Disk::nothing, 3600, 200, Phase::signedOut, 0, {}, {}},
        {"marker beside a valid box", Disk::marker, 3600, 200, Phase::signedOut, 0, {}, {}},
        {"damaged box", Disk::damagedBox, 3600, 200, Phase::signedOut, 0, {}, {}},
        {"301 s left", Disk::box, 301, 200, Phase::signedIn, 0, {}, "at-1"},
        {"300 s left", Disk::box, 300, 200, Phase::signedIn, 1, {}, "at-2"},
        {"503 keeps it", Disk::box, 300, 503, Phase::signedIn, 1, {}, "at-1"},
        {"429 keeps it", Disk::box, 300, 429, Phase::signedIn, 1, {}, "at-1"},
        {"403 without code keeps it", Disk::box, 300, 403, Phase::signedIn, 1, {}, "at-1"},
        {"403 with a code signs out", Disk::box, 300, -403, Phase::signedOut, 1, {"token_refresh"}, {}},
        {"400 signs out", Disk::box, 300, 400, Phase::signedOut, 1, {"token_refresh"}, {}},
        {"401 signs out", Disk::box, 300, 401, Phase::signedOut, 1, {"token_refresh"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        base = server.requests().size();
        analytics = std::make_shared<RecordingAnalyticsBackend>();
        Analytics::OverrideScope rowScope(analytics);
        QTemporaryDir dir;
        auto disk = std::make_shared<EncryptedFileCredentialStore>(dir.path());
        if (row.disk != Disk::nothing) {
            ASSERT_TRUE(disk->save(session(row.secondsLeft)));
            disk->waitForSaves();
        }
        if (row.disk == Disk::marker)
            QFile(dir.filePath(EncryptedFileCredentialStore::signedOutFileName)).open(QIODevice::WriteOnly);
        if (row.disk == Disk::damagedBox) {
            QFile box(dir.filePath(EncryptedFileCredentialStore::dataFileName));
            ASSERT_TRUE(box.open(QIODevice::WriteOnly | QIODevice::Truncate));
            box.write("not a sealed box");
        }
        if (row.refreshStatus == 200)
            server.script("/auth/desktop/refresh", 200, tokensAnswer("at-2", "rt-2"));
        else if (row.refreshStatus == -403)
            server.script("/auth/desktop/refresh", 403, R"({"code":"DEVICE_MISMATCH"})");
        else
            server.script("/auth/desktop/refresh", row.refreshStatus, "{}");
        server.script("/auth/me", 200, meAnswer("u1", "a@example.com"));
        make(disk);
        QSignalSpy phases(store.get(), &AuthStore::phaseChanged);
        QSignalSpy signingBack(store.get(), &AuthStore::signingBackInChanged);
        bool done = false;
        store->restore([&] { done = true; });
        // Nothing waits on the network: a stored session is signed in when restore returns,
        // and any refresh it needs runs behind it.
        EXPECT_TRUE(done);
        EXPECT_EQ(store->phase(), row.disk == Disk::box ? Phase::signedIn : Phase::signedOut);
        EXPECT_EQ(store->signingBackIn(), row.refreshes > 0);
        ASSERT_TRUE(test::waitFor([&] { return !store->signingBackIn() && !store->isRefreshing(); }));
        EXPECT_EQ(signingBack.count(), row.refreshes > 0 ? 2 : 0);
        EXPECT_EQ(store->phase(), row.phase);
        EXPECT_EQ(phases.count(), row.disk == Disk::box && row.phase == Phase::signedOut ? 2 : 1)
            << "out of restoring at once, then signed out only when the service refuses the session";
        EXPECT_EQ(refreshes(), row.refreshes);
        EXPECT_EQ(signedOutSources(), row.signedOut);
        EXPECT_EQ(store->lastError(), std::nullopt) << "no message at launch";
        if (row.phase == Phase::signedIn) {
            EXPECT_EQ(store->user(), user());
            EXPECT_EQ(store->credentials()->accessToken, row.tokenAfter);
            // The live check follows the phase; it needs no refresh of its own in the first 5 s.
            EXPECT_TRUE(test::waitFor([&] { return requestsTo("/auth/me") == 1; }));
            EXPECT_EQ(refreshes(), row.refreshes);
            disk->waitForSaves();
            auto reloaded = EncryptedFileCredentialStore(dir.path()).load();
            ASSERT_TRUE(reloaded && *reloaded);
            EXPECT_EQ((*reloaded)->accessToken, row.tokenAfter) << "the file follows the session";
        } else {
            EXPECT_EQ(store->credentials(), std::nullopt);
            EXPECT_EQ(requestsTo("/auth/me"), 0);
        }
        const qsizetype changes = phases.count();
        store->restore(); // a second call does nothing
        EXPECT_EQ(phases.count(), changes);
    }
}

TEST_F(AuthStoreTest, WithoutASessionATokenRequestFailsAsSignedOut)
{
    make();
    const auto result = token();
    ASSERT_TRUE(result && !*result);
    EXPECT_EQ(result->error().status, 401);
    EXPECT_EQ(result->error().code, QStringLiteral("AUTH_SIGNED_OUT"));
    EXPECT_EQ(result->error().errorDescription(), QStringLiteral("Not signed in."));
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(AuthStoreTest, AHundredCallersNearExpiryShareOneRefresh)
{
    signedIn(120);
    StubAccountServer::Answer slow{200, tokensAnswer("at-2", std::nullopt), {}, 200};
    server.script("/auth/desktop/refresh", slow);
    QList<TokenResult> results;
    for (int i = 0; i < 100; ++i)
        store->validAccessToken([&](TokenResult r) { results << r; });
    ASSERT_TRUE(test::waitFor([&] { return results.size() == 100; }));
    EXPECT_EQ(refreshes(), 1);
    for (const TokenResult& r : results)
        ASSERT_EQ(r.value_or(QString()), QStringLiteral("at-2"));
    EXPECT_EQ(store->credentials()->encryptedRefreshToken, QStringLiteral("rt-1")) << "no refresh token keeps the old";
    EXPECT_EQ(memory->stored->accessToken, QStringLiteral("at-2"));
    EXPECT_FALSE(store->isRefreshing());
}

TEST_F(AuthStoreTest, ARefreshTokenIsReplacedOnlyByANonEmptyOne)
{
    const std::pair<std::optional<QString>, QString> rows[] = {
        {std::nullopt, "rt-1"}, {QString(""), "rt-1"}, {QString("rt-9"), "rt-9"}};
    for (const auto& [answered, kept] : rows) {
        signedIn(10);
        server.script("/auth/desktop/refresh", 200, tokensAnswer("at-2", answered, 900));
        ASSERT_EQ(token()->value_or(QString()), QStringLiteral("at-2"));
        EXPECT_EQ(store->credentials()->encryptedRefreshToken, kept);
        EXPECT_EQ(store->credentials()->accessTokenExpiresAt, now.addSecs(900));
    }
}

TEST_F(AuthStoreTest, ASignOutDuringARefreshDropsTheLateAnswerAndFailsTheWaiters)
{
    signedIn(60);
    server.script("/auth/desktop/refresh", StubAccountServer::Answer{200, tokensAnswer("at-2", "rt-2"), {}, 300});
    QList<TokenResult> results;
    for (int i = 0; i < 3; ++i)
        store->validAccessToken([&](TokenResult r) { results << r; });
    ASSERT_TRUE(test::waitFor([&] { return refreshes() == 1; }));
    store->signOut(AuthStore::SignOutReason::settings);
    ASSERT_TRUE(test::waitFor([&] { return results.size() == 3; }));
    for (const TokenResult& r : results)
        EXPECT_FALSE(r.has_value());
    EXPECT_EQ(store->credentials(), std::nullopt);
    EXPECT_EQ(store->phase(), Phase::signedOut);
    // A new session before the old refresh answers: the answer belongs to the old one.
    store->beginSession(session(3600, QStringLiteral("at-new")));
    test::waitFor([] { return false; }, 500); // the answer arrives meanwhile
    EXPECT_EQ(results.size(), 3);
    EXPECT_EQ(store->credentials()->accessToken, QStringLiteral("at-new"));
    EXPECT_EQ(store->credentials()->encryptedRefreshToken, QStringLiteral("rt-1"));
    EXPECT_EQ(memory->log, (QStringList{"signOut", "save"})) << "the late tokens were never saved";
    EXPECT_EQ(signedOutSources(), QStringList{"settings"});
    EXPECT_EQ(analytics->resetCount(), 1);
}

// While the service keeps failing, token requests send nothing: the token serves until it
// expires, then the last error does; the wait doubles from 5 s.
TEST_F(AuthStoreTest, AFailedRefreshBacksOffOnTheSteadyClock)
{
    signedIn(100);
    server.script("/auth/desktop/refresh", 503, "{}");
    ASSERT_FALSE(token()->has_value());
    ASSERT_EQ(refreshes(), 1);
    EXPECT_EQ(store->phase(), Phase::signedIn);
    for (int i = 0; i < 50; ++i) {
        steady += 80ms; // 4 s in all
        now = now.addMSecs(80);
        ASSERT_EQ(token()->value_or(QString()), QStringLiteral("at-1"));
    }
    EXPECT_EQ(refreshes(), 1);
    steady += 1s;
    EXPECT_FALSE(token()->has_value());
    EXPECT_EQ(refreshes(), 2) << "one refresh once 5 s have passed";
    steady += 9s;
    EXPECT_EQ(token()->value_or(QString()), QStringLiteral("at-1"));
    EXPECT_EQ(refreshes(), 2) << "the second wait is 10 s";
    now = now.addSecs(100); // expired
    const auto expired = token();
    ASSERT_TRUE(expired && !*expired);
    EXPECT_EQ(expired->error().status, 503) << "the last error, nothing sent";
    EXPECT_EQ(refreshes(), 2);

    steady += 1s;
    server.script("/auth/desktop/refresh", 200, tokensAnswer("at-2", "rt-2"));
    EXPECT_EQ(token()->value_or(QString()), QStringLiteral("at-2"));
    EXPECT_EQ(refreshes(), 3);
    now = now.addSecs(3500);
    server.script("/auth/desktop/refresh", 503, "{}");
    token();
    steady += 5s;
    token();
    EXPECT_EQ(refreshes(), 5) << "a success starts the wait from 5 s again";
}

TEST_F(AuthStoreTest, ALiveCheckAppliesOnlyToTheSessionItAskedAbout)
{
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        Phase phase;
        QString email;
        int identifies;
    };
    const Row rows[] = {
        {"fresh", 200, meAnswer("u1", "new@example.com"), Phase::signedIn, "new@example.com", 1},
        {"fresh without an id", 200, meAnswer("", "anon@example.com"), Phase::signedIn, "anon@example.com", 0},
        {"401", 401, "{}", Phase::signedOut, "", 0},
        {"500", 500, "{}", Phase::signedIn, "a@example.com", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signedIn(3600);
        analytics = std::make_shared<RecordingAnalyticsBackend>();
        Analytics::OverrideScope rowScope(analytics);
        server.script("/auth/me", row.status, row.body);
        bool done = false;
        store->verifySession([&] { done = true; });
        ASSERT_TRUE(test::waitFor([&] { return done; }));
        EXPECT_EQ(store->phase(), row.phase);
        EXPECT_EQ(store->user() ? store->user()->email : QString(), row.email);
        EXPECT_EQ(analytics->identifies().size(), row.identifies);
        if (row.phase == Phase::signedIn)
            EXPECT_EQ(memory->stored->user.email, row.email) << "adopted users are saved";
        if (row.status == 200) {
            // The next activation's answer is the same profile: nothing is written.
            const qsizetype saves = memory->log.count(QStringLiteral("save"));
            done = false;
            store->verifySession([&] { done = true; });
            ASSERT_TRUE(test::waitFor([&] { return done; }));
            EXPECT_EQ(memory->log.count(QStringLiteral("save")), saves);
            EXPECT_EQ(store->user() ? store->user()->email : QString(), row.email);
        }
    }

    // No answer at all changes nothing.
    signedIn(3600);
    const AuthAPI dead(AuthEnvironment{QUrl(QStringLiteral("http://127.0.0.1:9")), QUrl()});
    AuthStoreEnvironment env;
    env.api = dead;
    env.store = memory;
    AuthStore offline(env);
    offline.beginSession(session(3600));
    bool done = false;
    offline.verifySession([&] { done = true; });
    ASSERT_TRUE(test::waitFor([&] { return done; }));
    EXPECT_EQ(offline.phase(), Phase::signedIn);

    // An answer that arrives after a sign-out and a new session is dropped.
    signedIn(3600);
    server.script("/auth/me", StubAccountServer::Answer{200, meAnswer("u1", "stale@example.com"), {}, 300});
    done = false;
    store->verifySession([&] { done = true; });
    ASSERT_TRUE(test::waitFor([&] { return requestsTo("/auth/me") > 0; }));
    store->signOut(AuthStore::SignOutReason::settings);
    store->beginSession(session(3600, QStringLiteral("at-new")));
    ASSERT_TRUE(test::waitFor([&] { return done; }));
    EXPECT_EQ(store->user()->email, QStringLiteral("a@example.com"));
    EXPECT_EQ(store->phase(), Phase::signedIn);
}

TEST_F(AuthStoreTest, ASignOutThatCannotRemoveTheFileStillSignsOut)
{
    signedIn(3600);
    memory->failSignOut = true;
    QSignalSpy errors(store.get(), &AuthStore::lastErrorChanged);
    store->signOut(AuthStore::SignOutReason::settings);
    EXPECT_EQ(store->phase(), Phase::signedOut);
    EXPECT_EQ(store->user(), std::nullopt);
    EXPECT_EQ(store->lastError(),
              QStringLiteral("Quorvantel signed out, but couldn't finish removing the stored session."));
    EXPECT_TRUE(memory->signedOut) << "the marker went first, so the next launch starts signed out";
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(AuthStoreTest, WebPagesOpenThroughTheOpenerAndTheSignInPageOnlyWhileWaiting)
{
    QList<QUrl> opened;
    AuthStoreEnvironment env;
    env.api = AuthAPI(AuthEnvironment{QUrl(server.url()), QUrl(QStringLiteral("https://quorvantel.one/app"))});
    env.store = memory;
    env.browserOpener = [&](const QUrl& url) { opened << url; };
    AuthStore auth(env);
    auth.openSignUpPage();
    auth.reopenSignInPage();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://quorvantel.one/app/signup"))});
}

// Only a shown sign-in sheet prepares a sign-in, and the timer's re-prepare too; nothing is
// sent or held otherwise.
TEST_F(AuthStoreTest, ASignInIsPreparedOnlyWhileTheSheetIsShown)
{
    bool active = true;
    // The receivers wait on the same sleep; the prewarmer's timer is the 255 s one.
    std::function<void()> expiry;
    AuthStoreEnvironment env;
    env.api = AuthAPI(AuthEnvironment{QUrl(server.url()), QUrl(QStringLiteral("https://quorvantel.one"))});
    env.store = memory;
    env.now = [this] { return now; };
    env.isApplicationActive = [&] { return active; };
    env.sleep = [&](std::chrono::milliseconds delay, std::function<void()> fire) {
        if (delay == 255s)
            expiry = std::move(fire);
        return std::function<void()>([] {});
    };
    AuthStore auth(env);
    server.script("/auth/desktop/login-init", 200, R"({"success":true,"loginSession":"ls"})");
    const auto logins = [&] { return requestsTo("/auth/desktop/login-init"); };

    auth.setPhase(Phase::signedOut);
    auth.prewarmSignIn();
    EXPECT_EQ(logins(), 0) << "no sheet";
    auth.setSignInSheetShown(true);
    active = false;
    auth.prewarmSignIn();
    EXPECT_EQ(logins(), 0) << "in the background";
    active = true;
    auth.prewarmSignIn();
    ASSERT_TRUE(test::waitFor([&] { return auth.prewarmer().holdsHandoff(); }));
    EXPECT_EQ(logins(), 1);

    ASSERT_TRUE(expiry);
    std::exchange(expiry, nullptr)(); // the timer retires it while the sheet is shown: prepared again
    ASSERT_TRUE(test::waitFor([&] { return auth.prewarmer().holdsHandoff(); }));
    EXPECT_EQ(logins(), 2);

    auth.setSignInSheetShown(false);
    EXPECT_FALSE(auth.prewarmer().holdsHandoff()) << "closing the sheet drops what was prepared";
    auth.prewarmSignIn();
    test::waitFor([] { return false; }, 200);
    EXPECT_EQ(logins(), 2);
}
