// The Google Ads token store on temporary folders, against a fake token endpoint over HTTPS
// (test CA), with its own clock: single-flight renewal across threads, the renewal margin,
// refusals, a disconnect or a new grant during a renewal, failed writes and damaged files,
// and the Plugins card that shows them.
#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginSealedFixtures.h"
#include "plugins/vendors/GoogleAdsTokenStore.h"
#include "support/EventLoopWait.h"
#include "support/ExpectedEquality.h"
#include "support/TestHTTPSHost.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <mutex>

using namespace qv;
using namespace qv::test;

namespace {

// The clock stands still at this moment, so a token saved with 30 seconds left still has 30 left
// however long a test runs, and expiry times can be compared exactly.
const QDateTime kNow(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
// Two sentences for two moments: kReconnect when there is no usable grant to send, kRefused for
// the call during which the endpoint turns the grant down. After a refusal, later calls get
// kReconnect.
const QString kReconnect = QStringLiteral("Reconnect Google Ads on the Plugins screen.");
const QString kRefused = QStringLiteral("Google no longer accepts this Google Ads grant. Reconnect it on the Plugins screen.");
using Token = Expected<QString, PluginGatewayError>;

HTTPSHost::Answer jsonAnswer(int status, const QByteArray& body) { return {status, "Content-Type: application/json\r\n", body}; }

// A negative secondsLeft makes an expired token. The remaining fields are filled with fixed values
// so that comparing whole records also catches a renewal that loses the label, the accounts or the
// connection time.
GoogleAdsGrantRecord grant(const QString& access, qint64 secondsLeft, const QString& refresh = QStringLiteral("1//refresh-old"))
{
    GoogleAdsGrantRecord record;
    record.refreshToken = refresh;
    record.accessToken = access;
    record.expiresAt = kNow.addSecs(secondsLeft);
    record.label = QStringLiteral("Acme Ads");
    record.detail = QStringLiteral("2 accounts");
    record.loginCustomerID = QStringLiteral("1112223333");
    record.customerIDs = {QStringLiteral("1234567890"), QStringLiteral("2223334444")};
    record.connectedAt = kNow.addDays(-3);
    return record;
}

// The handler and the option callbacks capture this object, so it has to stay in place and outlive
// the stores made from it. The tests declare the harness before the store, which destroys them in
// the right order.
struct Harness {
    QTemporaryDir folder;
    HTTPSHost host;
    // One entry for each request to /token, so its size is the number of renewals that reached the
    // host.
    QList<QUrlQuery> forms;
    // Called while a renewal is waiting for its reply. A test can replace it to pick the answer,
    // or to change the store at exactly that point.
    std::function<HTTPSHost::Answer()> answer = [] {
        return jsonAnswer(200, R"({"access_token":"ya29.fresh","expires_in":3599,"token_type":"Bearer"})");
    };
    // The store gets these through callbacks that read the current value, so a test can change or
    // clear one after the store has been made.
    std::optional<QString> clientID = QStringLiteral("ads-client.apps.example.test");
    std::optional<QString> clientSecret = QStringLiteral("GOCSPX-client-secret");
    std::optional<QString> developerToken = QStringLiteral("dev-token-0042");
    std::shared_ptr<PinnedHttpClient> client;

    Harness()
    {
        // The host's certificate comes from the test CA. Without it as an extra root, the HTTPS
        // connection would fail before any form was sent.
        PinnedHttpConfiguration configuration;
        configuration.extraCACertificates = {TestTLS::shared().ca};
        client = std::make_shared<PinnedHttpClient>(configuration);
        host.handler = [this](const QByteArray&, const QString& path, const QByteArray&, const QByteArray& body) {
            if (path != "/token")
                return HTTPSHost::Answer{404, {}, {}};
            // The form is recorded before the answer is made, because an answer may look at
            // forms.last() to see which grant is being renewed.
            forms.append(QUrlQuery(QString::fromUtf8(body)));
            return answer();
        };
    }

    // Each call points at the same folder, so a second store made from these options reads what
    // the first one wrote, as after a restart.
    GoogleAdsTokenStore::Options options()
    {
        GoogleAdsTokenStore::Options o;
        o.directory = QUrl::fromLocalFile(folder.path());
        o.transport = client;
        o.clientID = [this] { return clientID; };
        o.clientSecret = [this] { return clientSecret; };
        o.developerToken = [this] { return developerToken; };
        // Only the token address leads to the test host. Renewals use no other, so the sign-in and
        // permissions addresses are never contacted.
        o.oauth = {QStringLiteral("https://accounts.example.test/auth"), host.origin() + QStringLiteral("/token"),
                   QStringLiteral("https://myaccount.example.test/permissions")};
        o.clock = [] { return kNow; };
        return o;
    }
    std::shared_ptr<GoogleAdsTokenStore> store() { return std::make_shared<GoogleAdsTokenStore>(options()); }
    // What a store made now would read from the folder.
    std::optional<GoogleAdsGrantRecord> onDisk() { return GoogleAdsTokenStore(options()).record(); }
    // The tests that damage the saved grant need the file itself; its name must match the one the
    // store uses.
    QString dataFile() const { return folder.filePath(QStringLiteral("googleads_oauth.enc")); }
};

// The answer may come later through the event loop, so this waits for it. ASSERT_TRUE cannot be
// used in a function that returns a value, so a wait that runs out is recorded and an error is
// returned in place of reading an empty optional.
Token tokenOf(GoogleAdsTokenStore& store)
{
    std::optional<Token> result;
    store.accessToken([&](Token token) { result = std::move(token); });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    return result.value_or(Token(unexpected(PluginGatewayError::unavailable("never answered"))));
}

// The failures compared through this helper are of the unavailable kind, so a denied error with
// the same sentence would not match.
Token fails(const QString& text) { return unexpected(PluginGatewayError::unavailable(text)); }

} // namespace

// With 30 seconds left the token is inside the renewal margin, so each caller finds it stale. Ten
// calls from each of two threads and thirty from this one make fifty, and they must be served by a
// single request.
TEST(GoogleAdsTokenStore, FiftyCallersOnAStaleTokenShareOneRenewalFromSeveralThreads)
{
    Harness h;
    auto store = h.store();
    ASSERT_TRUE(store->saveRecord(grant(QStringLiteral("ya29.stale"), 30)));

    // The callbacks may run on different threads, so the list is guarded both when appending and
    // when its size is read.
    std::mutex lock;
    QList<Token> answers;
    const auto record = [&](Token token) {
        std::lock_guard guard(lock);
        answers.append(std::move(token));
    };
    // Two threads with event loops of their own ask at the same time as the main thread.
    QThread one, two;
    // A functor passed to invokeMethod runs in the thread its object lives in. Moving these two
    // objects is what makes the calls below start on the other threads, queued in their event
    // loops.
    QObject onOne, onTwo;
    onOne.moveToThread(&one);
    onTwo.moveToThread(&two);
    one.start();
    two.start();
    for (int i = 0; i < 10; ++i) {
        QMetaObject::invokeMethod(&onOne, [&] { store->accessToken(record); });
        QMetaObject::invokeMethod(&onTwo, [&] { store->accessToken(record); });
    }
    for (int i = 0; i < 30; ++i)
        store->accessToken(record);
    // EXPECT and not ASSERT: returning early would destroy the QThread objects while they run,
    // which aborts the program.
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard guard(lock);
        return answers.size() == 50;
    }));
    // Both threads have to end before the locals go, since the queued calls hold the store, the
    // lock and the list by reference.
    one.quit();
    two.quit();
    one.wait();
    two.wait();

    ASSERT_EQ(h.forms.size(), 1);
    for (const Token& answer : answers)
        EXPECT_EQ(answer, Token(QStringLiteral("ya29.fresh")));
    // A later caller takes the stored token.
    EXPECT_EQ(tokenOf(*store), Token(QStringLiteral("ya29.fresh")));
    // Still one request: the renewed token has 3,599 seconds left and is served from the store.
    EXPECT_EQ(h.forms.size(), 1);

    // Values are compared after percent decoding, so the check does not depend on how the slashes
    // in the refresh token were encoded.
    const QUrlQuery& form = h.forms.first();
    EXPECT_EQ(form.queryItemValue("grant_type", QUrl::FullyDecoded), QStringLiteral("refresh_token"));
    EXPECT_EQ(form.queryItemValue("refresh_token", QUrl::FullyDecoded), QStringLiteral("1//refresh-old"));
    EXPECT_EQ(form.queryItemValue("client_id", QUrl::FullyDecoded), QStringLiteral("ads-client.apps.example.test"));
    EXPECT_EQ(form.queryItemValue("client_secret", QUrl::FullyDecoded), QStringLiteral("GOCSPX-client-secret"));

    // The renewal is on disk, with everything else of the grant as it was.
    GoogleAdsGrantRecord expected = grant(QStringLiteral("ya29.fresh"), 3599);
    // Read through a second store on the same folder, so a renewal kept only in memory would fail
    // here. The expiry is the clock's time plus the answer's 3,599 seconds.
    EXPECT_EQ(h.onDisk(), expected);
    EXPECT_EQ(store->record(), expected);
}

// A token with 61 seconds left is served, one with 60 is renewed, and an empty token is renewed
// whatever its expiry says. The old refresh token stays unless the answer brings a new one. A
// missing expires_in is taken as 3,600 seconds, and one of 10 is raised to 60.
TEST(GoogleAdsTokenStore, RenewsOnlyInsideTheLastMinuteAndKeepsWhatTheAnswerLeavesOut)
{
    const struct {
        const char* what;
        QString access;
        qint64 secondsLeft;
        const char* answer;
        // Absent and empty secrets lead to the same request: the client_secret field is left out
        // altogether, not sent empty.
        std::optional<QString> secret;
        bool renews;
        QString refreshAfter;
        qint64 lifetimeAfter;
    } cases[] = {
        {"61 s left", "ya29.old", 61, "", "s", false, "1//refresh-old", 61},
        {"60 s left", "ya29.old", 60, R"({"access_token":"ya29.fresh","expires_in":3599})", "s", true, "1//refresh-old", 3599},
        {"expired", "ya29.old", -5, R"({"access_token":"ya29.fresh","expires_in":3599})", "s", true, "1//refresh-old", 3599},
        {"no token, long expiry", "", 9999, R"({"access_token":"ya29.fresh","expires_in":3599})", "s", true, "1//refresh-old", 3599},
        {"new refresh token", "", 0, R"({"access_token":"ya29.fresh","refresh_token":"1//rotated"})", "s", true, "1//rotated", 3600},
        {"short life", "", 0, R"({"access_token":"ya29.fresh","expires_in":10})", "s", true, "1//refresh-old", 60},
        {"no client secret", "", 0, R"({"access_token":"ya29.fresh"})", std::nullopt, true, "1//refresh-old", 3600},
        {"empty client secret", "", 0, R"({"access_token":"ya29.fresh"})", QString(), true, "1//refresh-old", 3600},
    };
    // Each case has its own folder and host, so neither a saved grant nor a request count carries
    // over to the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.clientSecret = c.secret;
        h.answer = [&] { return jsonAnswer(200, c.answer); };
        auto store = h.store();
        ASSERT_TRUE(store->saveRecord(grant(c.access, c.secondsLeft)));
        EXPECT_EQ(tokenOf(*store), Token(c.renews ? QStringLiteral("ya29.fresh") : c.access));
        EXPECT_EQ(h.forms.size(), c.renews ? 1 : 0);
        if (c.renews)
            EXPECT_EQ(h.forms.first().hasQueryItem("client_secret"), c.secret && !c.secret->isEmpty());
        const auto after = store->record();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->refreshToken, c.refreshAfter);
        // Measured from the fixed clock, so the lifetime is exact: 61 for the token that was left
        // alone, 3,600 where the answer gave none.
        EXPECT_EQ(kNow.secsTo(after->expiresAt), c.lifetimeAfter);
        EXPECT_EQ(h.onDisk(), after);
    }
}

// What goes wrong is found in order: first whether there is a grant, then whether its token is
// still good, and only when a renewal is needed whether a client id exists.
TEST(GoogleAdsTokenStore, ConfigurationAndGrantProblemsAreTheirOwnSentences)
{
    Harness h;
    auto store = h.store();
    EXPECT_EQ(tokenOf(*store), fails(kReconnect)); // no grant
    EXPECT_EQ(store->loginCustomerID(), std::nullopt);

    // Without a client id a valid token still serves; a renewal cannot start.
    h.clientID.reset();
    // 600 seconds left is outside the margin, so no renewal is tried and the missing client id
    // does not matter. With the 10 seconds saved next, it does.
    ASSERT_TRUE(store->saveRecord(grant(QStringLiteral("ya29.old"), 600)));
    EXPECT_EQ(tokenOf(*store), Token(QStringLiteral("ya29.old")));
    ASSERT_TRUE(store->saveRecord(grant(QStringLiteral("ya29.old"), 10)));
    EXPECT_EQ(tokenOf(*store), fails("Google Ads isn't configured in this build."));
    // The missing client id stops the renewal before anything is sent.
    EXPECT_TRUE(h.forms.isEmpty());

    EXPECT_EQ(store->developerToken(), Token(QStringLiteral("dev-token-0042")));
    EXPECT_EQ(store->loginCustomerID(), std::optional<QString>("1112223333"));
    // The developer token comes from the configuration and not from the grant. Absent and empty
    // values give the same sentence, so an empty token is not passed on to a request.
    for (std::optional<QString> none : {std::optional<QString>(), std::optional<QString>(QString())}) {
        h.developerToken = none;
        EXPECT_EQ(store->developerToken(), fails("Google Ads needs a developer token from your manager account's API Center."));
    }
}

// Three answers mark the grant as needing a new sign-in: the invalid_grant error, a 401 with
// another error code, and a success without an access token. Other refusals and server errors
// leave it as it was, so a passing fault does not cost the user the connection.
TEST(GoogleAdsTokenStore, AGrantGoogleRefusesIsMarkedAndNeverSentAgain)
{
    const struct {
        const char* what;
        int status;
        const char* body;
        // The sentence of an unmarked failure ends in the answer's error_description when there is
        // one. The 503 has an empty body, so http_503 is named instead.
        Token first;
        bool marked;
    } cases[] = {
        {"invalid_grant", 400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", fails(kRefused), true},
        {"401", 401, R"({"error":"unauthorized_client"})", fails(kRefused), true},
        {"no access token", 200, R"({"expires_in":3599})", fails(kReconnect), true},
        {"other refusal", 400, R"({"error":"invalid_request","error_description":"Bad form"})",
         fails("Google rejected the Google Ads token exchange: Bad form."), false},
        {"server error", 503, "", fails("Google rejected the Google Ads token exchange: http_503."), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.answer = [&] { return jsonAnswer(c.status, c.body); };
        auto store = h.store();
        const GoogleAdsGrantRecord stale = grant(QStringLiteral("ya29.old"), 0);
        ASSERT_TRUE(store->saveRecord(stale));
        EXPECT_EQ(tokenOf(*store), c.first);
        // A second call shows the difference. A marked grant is answered by the store itself with
        // kReconnect; an unmarked one goes to the host again and fails in the same way.
        EXPECT_EQ(tokenOf(*store), c.marked ? fails(kReconnect) : c.first);
        EXPECT_EQ(h.forms.size(), c.marked ? 1 : 2); // a marked grant is never sent again
        // Marking sets the flag and drops the access token, while the refresh token and the
        // account details stay in the record. The file must show the same, or a restart would send
        // the refused grant again.
        GoogleAdsGrantRecord expected = stale;
        if (c.marked) {
            expected.needsReauth = true;
            expected.accessToken.clear();
        }
        EXPECT_EQ(store->record(), expected);
        EXPECT_EQ(h.onDisk(), expected);
        EXPECT_EQ(store->grantStatus()->needsReauthorization, c.marked);
    }
}

// A renewal may be overtaken while its answer is on the way. Each block changes the store from
// inside the host's answer, after the request was sent and before the reply arrives, then checks
// that the late reply does not overwrite the change.
TEST(GoogleAdsTokenStore, ADisconnectOrANewGrantDuringARenewalIsNotUndoneByItsAnswer)
{
    {
        SCOPED_TRACE("disconnect");
        Harness h;
        auto store = h.store();
        ASSERT_TRUE(store->saveRecord(grant(QStringLiteral("ya29.old"), 0)));
        h.answer = [&] {
            EXPECT_TRUE(store->clear());
            return jsonAnswer(200, R"({"access_token":"ya29.fresh","refresh_token":"1//new"})");
        };
        // The caller gets no token although the reply held a valid one, since the grant it
        // belonged to is gone. The folder must stay empty too: saving the reply would bring the
        // disconnected account back at the next start.
        EXPECT_EQ(tokenOf(*store), fails(kReconnect));
        EXPECT_EQ(store->record(), std::nullopt);
        EXPECT_TRUE(filesIn(h.folder.path()).isEmpty()) << filesIn(h.folder.path()).join(' ').toStdString();
    }
    {
        SCOPED_TRACE("new grant");
        Harness h;
        auto store = h.store();
        ASSERT_TRUE(store->saveRecord(grant(QStringLiteral("ya29.old"), 0)));
        const GoogleAdsGrantRecord replacement = grant(QStringLiteral("ya29.other"), 3000, QStringLiteral("1//another-account"));
        h.answer = [&] {
            EXPECT_TRUE(store->saveRecord(replacement));
            return jsonAnswer(200, R"({"access_token":"ya29.fresh"})");
        };
        (void)tokenOf(*store);
        // The late reply carries ya29.fresh for the old grant. Stored here, it would pair one
        // account's access token with another account's refresh token.
        EXPECT_EQ(store->record(), replacement);
        EXPECT_EQ(h.onDisk(), replacement);
        // The replacement has 3,000 seconds left, so it is served as it is and the request count
        // stays at one.
        EXPECT_EQ(tokenOf(*store), Token(QStringLiteral("ya29.other")));
        EXPECT_EQ(h.forms.size(), 1);
    }
    {
        SCOPED_TRACE("grant adopted by a connect");
        Harness h;
        auto store = h.store();
        ASSERT_TRUE(store->saveRecord(grant(QStringLiteral("ya29.old"), 0)));
        // Both renewals pass through the same answer function, so this flag keeps the second
        // request from adopting a grant again.
        bool adopted = false;
        std::optional<Token> afterAdoption;
        h.answer = [&] {
            const QString refresh = h.forms.last().queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
            if (!adopted) {
                adopted = true;
                // The adopted grant has 0 seconds left, so asking for its token at once needs a
                // renewal while the first is still open. The result is tested twice: that the call
                // succeeded, and that it took the grant.
                const auto taken = store->adoptRecord(grant(QStringLiteral("ya29.stale"), 0, QStringLiteral("1//adopted")), store->beginConnect());
                EXPECT_TRUE(taken && *taken);
                // The adopted grant renews on its own rather than waiting for the earlier one's token.
                store->accessToken([&](Token token) { afterAdoption = std::move(token); });
            }
            // The access token repeats the refresh token it was issued for, so each result below
            // shows which grant it came from.
            return jsonAnswer(200, QStringLiteral(R"({"access_token":"ya29.for-%1"})").arg(refresh).toUtf8());
        };
        // Unlike after a disconnect, the first caller still receives the token of its own grant.
        // The record must nevertheless hold the adopted grant's token, and two requests prove the
        // renewals were not merged.
        EXPECT_EQ(tokenOf(*store), Token(QStringLiteral("ya29.for-1//refresh-old")));
        ASSERT_TRUE(waitFor([&] { return afterAdoption.has_value(); }));
        EXPECT_EQ(*afterAdoption, Token(QStringLiteral("ya29.for-1//adopted")));
        EXPECT_EQ(store->record().value_or(GoogleAdsGrantRecord()).accessToken, QStringLiteral("ya29.for-1//adopted"));
        EXPECT_EQ(h.forms.size(), 2);
    }
}

// A failed save must not fail the caller: the renewed token is handed out and kept in memory, the
// reason appears as a notice on the card, and the file keeps its earlier content until a later
// save succeeds.
TEST(GoogleAdsTokenStore, AFailedWriteShowsOnTheCardWhileTheGrantServesThisRun)
{
    Harness h;
    auto store = h.store();
    PluginConnectionStore::Options options;
    QTemporaryDir connections;
    options.directory = QUrl::fromLocalFile(connections.path());
    options.googleadsTokens = store;
    // Other plugins get no token store, so the cards depend on the Google Ads store alone.
    options.tokenStores = [](const QString&) { return std::shared_ptr<PluginOAuthTokenStore>(); };
    ASSERT_TRUE(store->saveRecord(grant(QStringLiteral("ya29.old"), 0)));
    // Made after the grant was saved, so the card reads connected at once and the check below
    // needs no wait.
    PluginConnectionStore cards(options);
    ASSERT_EQ(cards.connection("googleads"), PluginConnection::connected({QStringLiteral("Acme Ads"), QStringLiteral("2 accounts")}));

    std::optional<Token> renewed;
    // The folder refuses writes only while the callback runs, so the renewal has to finish inside
    // it. Root can write regardless of folder permissions, so the test is skipped when those
    // rights cannot be dropped.
    const bool ran = withUnwritableFolder(h.folder.path(), [&] { renewed = tokenOf(*store); });
    if (!ran)
        GTEST_SKIP() << "root rights could not be dropped";
    EXPECT_EQ(renewed, Token(QStringLiteral("ya29.fresh")));
    const auto problem = store->saveProblem();
    ASSERT_TRUE(problem);
    // The reason in the middle comes from the system and varies, so only the opening and the
    // single full stop at the end are checked.
    EXPECT_TRUE(problem->startsWith("Couldn't save the Google Ads sign-in: ")) << problem->toStdString();
    EXPECT_TRUE(problem->endsWith(".") && !problem->endsWith("..")) << problem->toStdString();
    EXPECT_EQ(store->grantStatus()->problem, problem);
    // The card learns of the change through the event loop, so the notice is waited for rather
    // than read at once.
    EXPECT_TRUE(waitFor([&] { return cards.connectionsForQML().value("googleads").toMap().value("notice") == *problem; }));
    // The token in memory serves this run.
    EXPECT_EQ(tokenOf(*store), Token(QStringLiteral("ya29.fresh")));
    EXPECT_EQ(h.onDisk()->accessToken, QStringLiteral("ya29.old"));

    // A later write that succeeds clears it.
    ASSERT_TRUE(store->saveRecord(*store->record()));
    EXPECT_EQ(store->saveProblem(), std::nullopt);
    // The key itself disappears, so the card has no empty notice to show.
    EXPECT_TRUE(waitFor([&] { return !cards.connectionsForQML().value("googleads").toMap().contains("notice"); }));
    EXPECT_EQ(h.onDisk()->accessToken, QStringLiteral("ya29.fresh"));

    // A refusal found by a call turns the card to a new sign-in.
    h.answer = [] { return jsonAnswer(400, R"({"error":"invalid_grant"})"); };
    // The grant is saved again with 0 seconds left because the renewed token in the store would
    // otherwise be served without asking the host, and the refusal would not be met.
    ASSERT_TRUE(store->saveRecord(grant(QStringLiteral("ya29.old"), 0)));
    EXPECT_EQ(tokenOf(*store), fails(kRefused));
    EXPECT_TRUE(waitFor([&] { return cards.connection("googleads")->state() == PluginConnection::State::needsReauth; }));
}

// A damaged file leads to the same state as no grant for callers, but the store remembers the
// damage so that the card can ask for a new sign-in instead of showing a plugin that was never
// connected.
TEST(GoogleAdsTokenStore, AFileThatCannotBeReadIsSetAsideAndAsksForANewSignIn)
{
    Harness h;
    // This store is gone at the end of the statement, so the grant remains only in the file that
    // is changed next.
    ASSERT_TRUE(h.store()->saveRecord(grant(QStringLiteral("ya29.old"), 600)));
    QByteArray bytes = readAll(h.dataFile());
    // One flipped bit in the middle is enough for the whole file to be refused; no part of the
    // record is used.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    writeFile(h.dataFile(), bytes);

    auto store = h.store();
    EXPECT_EQ(store->record(), std::nullopt);
    EXPECT_TRUE(store->loadWasDamaged());
    // The file is renamed and kept, not deleted, so its content is not lost when the next sign-in
    // writes the usual name.
    EXPECT_EQ(setAsideFiles(h.folder.path(), "googleads_oauth", "enc").size(), 1);
    EXPECT_EQ(tokenOf(*store), fails(kReconnect));

    PluginConnectionStore::Options options;
    QTemporaryDir connections;
    options.directory = QUrl::fromLocalFile(connections.path());
    options.googleadsTokens = store;
    options.tokenStores = [](const QString&) { return std::shared_ptr<PluginOAuthTokenStore>(); };
    PluginConnectionStore cards(options);
    EXPECT_EQ(cards.connection("googleads")->state(), PluginConnection::State::needsReauth);
    EXPECT_EQ(cards.loadNotice(), QString::fromUtf8(PluginConnectionStore::damagedNotice));

    // A new sign-in writes a fresh file beside the one set aside.
    ASSERT_TRUE(store->saveRecord(grant(QStringLiteral("ya29.new"), 600)));
    EXPECT_EQ(h.onDisk()->accessToken, QStringLiteral("ya29.new"));
    // Still one: the new sign-in neither removed the earlier file nor set aside another.
    EXPECT_EQ(setAsideFiles(h.folder.path(), "googleads_oauth", "enc").size(), 1);
}

// The login customer is the one optional key. Without it the record decodes to nullopt, and
// encoding leaves the key out again rather than writing null or empty text.
TEST(GoogleAdsTokenStore, RecordsDecodeOnlyWithEveryKeyButTheLoginCustomer)
{
    const QJsonObject whole = grant("ya29.x", 60).toJSON().toObject();
    EXPECT_EQ(whole.value("loginCustomerID"), QJsonValue("1112223333"));
    QJsonObject withoutLogin = whole;
    withoutLogin.remove("loginCustomerID");
    const auto decoded = GoogleAdsGrantRecord::fromJSON(withoutLogin);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->loginCustomerID, std::nullopt);
    EXPECT_FALSE(decoded->toJSON().toObject().contains("loginCustomerID"));
    // The keys come from an encoded record, so a field added to the encoding is covered here
    // without a change. Such a field must be required on decoding, or this loop fails.
    for (const QString& key : whole.keys()) {
        if (key == "loginCustomerID")
            continue;
        // One key is removed at a time from a full copy, so a refusal can be traced to that key. A
        // missing one refuses the whole record; no default is filled in.
        QJsonObject partial = whole;
        partial.remove(key);
        EXPECT_FALSE(GoogleAdsGrantRecord::fromJSON(partial)) << key.toStdString();
    }
}
