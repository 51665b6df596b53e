/*
 * Checks how a sign-in handoff is minted and how a prewarmed one is kept, handed out or thrown
 * away. Minting opens a receiver on a loopback port, tells the stub service its address in
 * login-init and ends in a login URL or a failure. The tests read that address back from the
 * recorded request, because a failed or cancelled mint hands out nothing that names the port. The
 * prewarmer gets its minter, clock and timer from the fixture, so lifetimes are tested by moving a
 * date and firing a stored function.
 */
#include "account/SignInHandoff.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackPortProbe.h"
#include "support/MemoryCredentialStore.h"
#include "support/StubAccountServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace qv;
using test::StubAccountServer;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Without a lifetime the expiresIn key is left out altogether, not sent as null. The session text
// holds a space, a slash and a plus so that its encoding in the login URL is put to the test.
QByteArray loginInitAnswer(std::optional<double> expiresIn, bool success = true)
{
    QJsonObject answer{{"success", success}, {"loginSession", "ls 1/+"}};
    if (expiresIn)
        answer.insert("expiresIn", *expiresIn);
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

struct Handoffs : testing::Test {
    StubAccountServer server;
    std::shared_ptr<test::MemoryCredentialStore> store = std::make_shared<test::MemoryCredentialStore>();
    // The minter and the prewarmer read this through lambdas, so a test moves time by assigning to
    // it.
    QDateTime now = kStart;

    // The timer the prewarmer arms, fired by hand.
    struct Sleep {
        std::chrono::milliseconds delay;
        std::function<void()> fire;
        // Set by the cancel function the prewarmer receives. Nothing else happens on a cancel, so
        // a test can see that it was asked for.
        bool cancelled = false;
    };
    QList<std::shared_ptr<Sleep>> sleeps;

    // The web address can be varied by a test, while the API address stays that of the stub.
    SignInHandoffMinter minter(const QString& web = QStringLiteral("https://quorvantel.one")) const
    {
        return {AuthAPI(AuthEnvironment{QUrl(server.url()), QUrl(web)}), store, AppFlavor::standard,
                [this] { return now; }, {}};
    }

    // Waits for the asynchronous result. If none comes, the failed expectation is recorded and a
    // default failure is returned, so callers never read an empty optional.
    SignInHandoffResult mint(const SignInHandoffMinter& m)
    {
        std::optional<SignInHandoffResult> result;
        m.mint([&](SignInHandoffResult r) { result.emplace(std::move(r)); });
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }));
        return result ? std::move(*result) : unexpected(SignInHandoffFailure{});
    }

    std::unique_ptr<SignInPrewarmer> prewarmer()
    {
        const SignInHandoffMinter m = minter();
        return std::make_unique<SignInPrewarmer>(
            [m](std::function<void(SignInHandoffResult)> done) { return m.mint(std::move(done)); },
            [this] { return now; },
            [this](std::chrono::milliseconds delay, std::function<void()> fire) {
                // Shared between the list and the cancel function below, so the function keeps a
                // valid target even after the list has been cleared.
                auto sleep = std::make_shared<Sleep>(Sleep{delay, std::move(fire)});
                sleeps << sleep;
                return std::function<void()>([sleep] { sleep->cancelled = true; });
            });
    }

};

// Reads the last recorded request, so at least one must have arrived and the login-init must be
// the latest.
QString redirectSeenBy(const StubAccountServer& server)
{
    return QJsonDocument::fromJson(server.requests().constLast().body).object().value("redirectUri").toString();
}

} // namespace

TEST_F(Handoffs, TheLoginAddressKeepsTheWebPathAndCarriesTheThreeKeysInOrder)
{
    server.script("/auth/desktop/login-init", 200, loginInitAnswer(600, false));
    // The path of the base is kept, with or without a closing slash, while its query and fragment
    // are dropped: the third base must give neither old=1 nor #top.
    const std::pair<const char*, const char*> bases[] = {
        {"https://quorvantel.one", "/login/quorvantel-one"},
        {"https://quorvantel.one/web", "/web/login/quorvantel-one"},
        {"https://quorvantel.one/web/?old=1#top", "/web/login/quorvantel-one"},
    };
    const QRegularExpression urlSafe43(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    for (const auto& [base, path] : bases) {
        SCOPED_TRACE(base);
        auto handoff = mint(minter(QString::fromLatin1(base)));
        ASSERT_TRUE(handoff) << "a \"success\" of false still gives a handoff";
        const QUrl url = handoff->loginURL;
        EXPECT_EQ(url.scheme() + "://" + url.host(), QStringLiteral("https://quorvantel.one"));
        EXPECT_EQ(url.path(), QString::fromLatin1(path));
        EXPECT_FALSE(url.hasFragment());
        const QUrlQuery query(url);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[0].first, QStringLiteral("redirect_uri"));
        EXPECT_EQ(items[1].first, QStringLiteral("state"));
        EXPECT_EQ(items[2].first, QStringLiteral("login_session"));
        EXPECT_EQ(items[0].second, redirectSeenBy(server)) << "the address the service was told";
        EXPECT_EQ(items[0].second, handoff->server->callbackURL());
        EXPECT_EQ(items[1].second, handoff->state);
        EXPECT_EQ(items[2].second, QStringLiteral("ls 1/+"));

        // The nonce travels inside the redirect address and the state beside it; the two have to
        // be separate values.
        const QString nonce = QUrlQuery(QUrl(handoff->server->callbackURL())).queryItemValue("marrowlake_nonce");
        EXPECT_TRUE(urlSafe43.match(handoff->state).hasMatch()) << handoff->state.toStdString();
        EXPECT_TRUE(urlSafe43.match(nonce).hasMatch()) << nonce.toStdString();
        EXPECT_NE(handoff->state, nonce);
        EXPECT_EQ(handoff->fingerprint, QStringLiteral("fp-0123"));
        EXPECT_EQ(handoff->expiresAt, now.addSecs(600));
        EXPECT_TRUE(test::acceptsConnections(handoff->server->port()));
        handoff->finishListener();
        EXPECT_TRUE(test::refusesConnections(handoff->server->port()));
    }
}

// A mint can fail at the service or while the login URL is built, and in both cases the receiver's
// port must refuse connections afterwards.
TEST_F(Handoffs, AFailedLoginInitClosesTheReceiver)
{
    server.script("/auth/desktop/login-init", 503, "{}");
    auto handoff = mint(minter());
    ASSERT_FALSE(handoff);
    EXPECT_EQ(handoff.error().kind, SignInHandoffFailure::Kind::loginInit);
    const quint16 port = QUrl(redirectSeenBy(server)).port();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(test::refusesConnections(port));

    server.script("/auth/desktop/login-init", 200, loginInitAnswer(600));
    auto noURL = mint(minter(QStringLiteral("not a web address")));
    ASSERT_FALSE(noURL);
    EXPECT_EQ(noURL.error().kind, SignInHandoffFailure::Kind::malformedURL);
    EXPECT_TRUE(test::refusesConnections(QUrl(redirectSeenBy(server)).port()));
}

// The timer's delay and what `take` gives, by the lifetime the service names.
TEST_F(Handoffs, ThePrewarmerRetiresAHandoffBeforeItExpires)
{
    struct Row {
        const char* name;
        std::optional<double> expiresIn;
        std::chrono::milliseconds delay;
        double secondsBeforeTake;
        bool taken;
    };
    // The margin is 45 s: a lifetime of 120 s arms the timer at 120 - 45 = 75 s. At 75 s exactly
    // 45 s are left and take refuses; at 74 s there are 46 left and it gives the handoff. A
    // lifetime of -5 still gets a delay of 30 s and not a negative one, but its handoff can't be
    // taken even at once.
    const Row rows[] = {
        {"no lifetime named", std::nullopt, 255s, 0, true},
        {"lifetime -5", -5, 30s, 0, false},
        {"exactly 45 s left", 120, 75s, 75, false},
        {"46 s left", 120, 75s, 74, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        now = kStart;
        sleeps.clear();
        server.script("/auth/desktop/login-init", 200, loginInitAnswer(row.expiresIn));
        auto p = prewarmer();
        ASSERT_TRUE(p->prewarm());
        EXPECT_FALSE(p->prewarm()) << "one mint at a time";
        ASSERT_TRUE(test::waitFor([&] { return !p->isMinting(); }));
        ASSERT_TRUE(p->holdsHandoff());
        const quint16 port = QUrl(redirectSeenBy(server)).port();
        ASSERT_EQ(sleeps.size(), 1);
        EXPECT_EQ(sleeps[0]->delay, row.delay);
        if (row.taken)
            EXPECT_FALSE(p->prewarm()) << "a usable handoff is kept";

        // Moving the clock does not fire the stored timer, so a refusal here comes from take's own
        // check of the time left.
        now = now.addMSecs(qint64(row.secondsBeforeTake * 1000));
        auto taken = p->take();
        EXPECT_EQ(taken.has_value(), row.taken);
        EXPECT_TRUE(sleeps[0]->cancelled) << "take stops the timer";
        EXPECT_FALSE(p->holdsHandoff());
        if (taken) {
            EXPECT_TRUE(test::acceptsConnections(port)) << "a handed-out receiver stays open for the sign-in";
            // Once taken, the receiver belongs to the caller, who has to close it.
            taken->finishListener();
        } else {
            EXPECT_TRUE(test::refusesConnections(port));
        }
    }
}

TEST_F(Handoffs, TheTimerDiscardsTheHandoffAndAsksForANewOne)
{
    server.script("/auth/desktop/login-init", 200, loginInitAnswer(std::nullopt));
    auto p = prewarmer();
    int expiries = 0;
    p->onExpiry = [&] { ++expiries; };
    ASSERT_TRUE(p->prewarm());
    ASSERT_TRUE(test::waitFor([&] { return p->holdsHandoff(); }));
    const quint16 port = QUrl(redirectSeenBy(server)).port();
    // The clock has not moved, so it is the timer alone that discards the handoff.
    sleeps[0]->fire();
    EXPECT_FALSE(p->holdsHandoff());
    EXPECT_EQ(expiries, 1);
    EXPECT_TRUE(test::refusesConnections(port));
    EXPECT_EQ(p->take(), std::nullopt);
}

TEST_F(Handoffs, ACancelDuringTheLoginInitLeavesNoPortOpen)
{
    server.script("/auth/desktop/login-init",
                  StubAccountServer::Answer{200, loginInitAnswer(std::nullopt), {}, 300});
    auto p = prewarmer();
    ASSERT_TRUE(p->prewarm());
    // The port is known to the test once the request has been recorded, so the cancel has to wait
    // for that.
    ASSERT_TRUE(test::waitFor([&] { return !server.requests().isEmpty(); }));
    const quint16 port = QUrl(redirectSeenBy(server)).port();
    p->cancelMint();
    EXPECT_FALSE(p->isMinting());
    EXPECT_TRUE(test::refusesConnections(port)) << "closed at once, not when the service answers";
    // A condition that is never met turns the wait into a 500 ms pause with the event loop
    // running, longer than the 300 ms of the answer.
    test::waitFor([] { return false; }, 500); // the answer arrives meanwhile
    EXPECT_FALSE(p->holdsHandoff());
    // The late answer must not arm a timer for a handoff nobody holds.
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_TRUE(p->prewarm()) << "a new prewarm may start";
}
