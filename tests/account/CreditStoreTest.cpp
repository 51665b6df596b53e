/*
 * Runs a credit store against a local stub server and checks when it asks for the balance, what it
 * keeps after a good or a failed answer, and which client it uses. The fixture signs an account in
 * at a fixed clock; the tests then attach the store to that account, script an answer for the
 * balance path and refresh. A refresh takes a callback, and waiting for that callback keeps the
 * event loop running until the answer has been handled. Delayed answers hold a fetch open long
 * enough to overlap it with another refresh or with a reset.
 */
#include "account/AuthStore.h"
#include "account/CreditStore.h"
#include "support/EventLoopWait.h"
#include "support/MemoryCredentialStore.h"
#include "support/StubAccountServer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace qv;
using test::StubAccountServer;
using Phase = AuthStore::Phase;

namespace {

// The fixture's clock stands still here, so the token expiry counted from it stays an hour ahead
// whatever day the tests run.
const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// With a status other than 200 the value is ignored and the body carries an error message instead;
// balance(0, 0, 503) is such a failure.
StubAccountServer::Answer balance(qint64 value, int delayMs = 0, int status = 200)
{
    StubAccountServer::Answer answer;
    answer.status = status;
    answer.body = status == 200 ? QByteArray(R"({"balance":)") + QByteArray::number(value) + "}"
                                : QByteArray(R"({"code":"X","message":"Credits are unavailable."})");
    answer.delayMs = delayMs;
    return answer;
}

// A signed-in auth store whose token is good for an hour, and a credit store over the stub.
struct Credits : testing::Test {
    StubAccountServer server;
    AuthAPI api{AuthEnvironment{QUrl(server.url()), QUrl(QStringLiteral("https://quorvantel.one"))}};
    // The lambda is called on the spot, because the environment has to be filled in before the
    // store is constructed. It copies api, so api has to stay declared above auth.
    AuthStore auth{[this] {
        AuthStoreEnvironment env;
        env.api = api;
        env.store = std::make_shared<test::MemoryCredentialStore>();
        env.now = [] { return kStart; };
        return env;
    }()};
    CreditStore credits{api};

    void SetUp() override
    {
        auth.beginSession({{QStringLiteral("u1"), QStringLiteral("a@example.com"), true, {}}, QStringLiteral("at-1"),
                           kStart.addSecs(3600), QStringLiteral("rt-1"), QStringLiteral("fp-1")});
    }

    int requests() const
    {
        int n = 0;
        for (const auto& request : server.requests())
            n += request.path == "/credits/balance";
        return n;
    }

    // Refreshes and waits until that refresh has returned.
    void refreshAndWait()
    {
        bool done = false;
        credits.refresh([&] { done = true; });
        ASSERT_TRUE(test::waitFor([&] { return done; }));
    }
};

} // namespace

TEST_F(Credits, NothingIsFetchedUntilAttachedToASignedInAccount)
{
    refreshAndWait(); // detached
    credits.attach(&auth);
    // Being attached is not enough: with the phase moved to signingIn, a refresh still runs its
    // callback but sends nothing.
    auth.setPhase(Phase::signingIn);
    refreshAndWait();
    EXPECT_EQ(requests(), 0);
    EXPECT_FALSE(credits.snapshot());
    EXPECT_FALSE(credits.lastError());
    EXPECT_FALSE(credits.isLoading());
}

// Loading shows only while no balance is there; a failure keeps the balance, a success clears
// the failure.
TEST_F(Credits, TheBalanceIsReplacedKeptOrExplainedFetchByFetch)
{
    credits.attach(&auth);
    // A standard vector: comparing two empty QList<bool> hands memcmp null pointers.
    std::vector<bool> loading;
    // Stores the flag's value at each signal, so {true, false} means one rise and one fall, and {}
    // means no signal at all.
    QObject::connect(&credits, &CreditStore::isLoadingChanged, [&] { loading.push_back(credits.isLoading()); });
    struct Row {
        const char* name;
        StubAccountServer::Answer answer;
        std::optional<qint64> balance;
        std::optional<QString> error;
        std::vector<bool> loading;
    };
    // The rows run in order on one store and build on each other: the 401 row expects 900 because
    // the row before it left 900 there.
    const Row rows[] = {
        {"first load fails", balance(0, 0, 503), std::nullopt, "Credits are unavailable.", {true, false}},
        {"first balance", balance(1200), 1200, std::nullopt, {true, false}},
        {"a later balance", balance(900), 900, std::nullopt, {}},
        {"a failure keeps it", balance(0, 0, 401), 900, "Credits are unavailable.", {}},
        {"success clears the failure", balance(800), 800, std::nullopt, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loading.clear();
        server.script("/credits/balance", row.answer);
        refreshAndWait();
        EXPECT_EQ(credits.snapshot() ? std::optional(credits.snapshot()->balance) : std::nullopt, row.balance);
        EXPECT_EQ(credits.lastError(), row.error);
        EXPECT_EQ(loading, row.loading);
        EXPECT_EQ(server.requests().constLast().header("authorization"), "Bearer at-1");
    }
}

TEST_F(Credits, OverlappingRefreshesShareOneRequest)
{
    // The 200 ms keep the first request open while the loop makes its three calls.
    server.script("/credits/balance", balance(50, 200));
    credits.attach(&auth);
    int returned = 0;
    for (int i = 0; i < 3; ++i)
        credits.refresh([&] { ++returned; });
    EXPECT_TRUE(credits.isLoading());
    // Sharing a request must not lose a caller, so three callbacks are expected for one answer.
    ASSERT_TRUE(test::waitFor([&] { return returned == 3; }));
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(credits.snapshot()->balance, 50);
}

// A reset during a fetch drops it: its late answer changes nothing, and the fetch after the
// next attach is neither cleared nor joined twice by it.
TEST_F(Credits, AFetchDroppedByResetLeavesTheNextOneAlone)
{
    server.script("/credits/balance", balance(10, 300));
    credits.attach(&auth);
    bool oldReturned = false;
    credits.refresh([&] { oldReturned = true; });
    ASSERT_TRUE(credits.isLoading());
    credits.reset();
    EXPECT_FALSE(credits.isLoading());
    EXPECT_EQ(credits.auth(), nullptr);
    refreshAndWait(); // detached again: nothing happens
    // The first request has to be in the server's record before the path is given its new answer
    // below.
    ASSERT_TRUE(test::waitFor([&] { return requests() == 1; })) << "the dropped request is on its way";

    // Twice the first delay, so the old answer of 10 arrives while the new request is still open
    // and the checks between the two waits have time to run.
    server.script("/credits/balance", balance(20, 600));
    credits.attach(&auth);
    bool newReturned = false;
    credits.refresh([&] { newReturned = true; });
    ASSERT_TRUE(test::waitFor([&] { return oldReturned; }));
    EXPECT_TRUE(credits.isLoading()) << "the old fetch's end keeps the new one's flag";
    EXPECT_TRUE(credits.isFetching());
    EXPECT_FALSE(credits.snapshot()) << "the dropped answer is not shown";
    credits.refresh(); // joins the running fetch
    ASSERT_TRUE(test::waitFor([&] { return newReturned; }));
    // One for the dropped fetch and one for the new one; the refresh that joined added none.
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(credits.snapshot()->balance, 20);
    EXPECT_FALSE(credits.lastError());
}

// A client handed to the constructor stays through attach, reset and a second attach, while a
// store made without one gets its client at attach and loses it at reset.
TEST_F(Credits, AttachUsesTheGivenClientOrBuildsOneOverTheAccountsAddresses)
{
    // Differs from the stub's address, so the checks show which client is in use.
    const QUrl elsewhere(QStringLiteral("http://127.0.0.1:1"));
    CreditStore given{AuthAPI(AuthEnvironment{elsewhere, elsewhere})};
    given.attach(&auth);
    EXPECT_EQ(given.api()->environment().apiBaseURL, elsewhere);
    given.reset();
    given.attach(&auth);
    EXPECT_EQ(given.api()->environment().apiBaseURL, elsewhere) << "the given client outlives a reset";
    CreditStore plain;
    plain.attach(&auth);
    ASSERT_TRUE(plain.api());
    EXPECT_EQ(plain.api()->environment().apiBaseURL, auth.api().environment().apiBaseURL);
    EXPECT_EQ(plain.api()->session(), AuthAPI::sharedSession());
    plain.reset();
    EXPECT_FALSE(plain.api());
}
