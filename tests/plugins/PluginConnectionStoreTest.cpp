/*
 * Drives PluginConnectionStore through connect, connectOAuth, disconnect and dismissFailure, and
 * compares the published state with what lies on disk. Fixture supplies temporary folders and
 * options whose outside parts are faked; the connector checks, the local probe and the hosted
 * sign-in queue their replies in one FakeCheck, and a test answers them by index, which lets it
 * produce late, reordered and superseded answers. Sealed entries and sign-in tokens sit in
 * separate folders, so one can be made unwritable without the other. A second make() on the same
 * Fixture plays a restart, because the folders outlive the store. Revocations are queued, so a
 * test processes events before it looks for them.
 */
#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginSealedFixtures.h"
#include "plugins/vendors/GoogleAdsTokenStore.h"
#include "support/EventLoopWait.h"
#include "telemetry/analytics/Analytics.h"
#include "telemetry/analytics/RecordingAnalyticsBackend.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

using State = PluginConnection::State;
using StoredMap = QMap<QString, StoredPluginConnection>;

// Base name of the sealed pair in the data folder: dataFile adds ".enc" or ".key" to it, and the
// searches for set-aside copies start from it.
const QString kFile = QStringLiteral("plugin_connections");
// The fake clock returns this fixed time, so an entry written by the store can be compared whole
// with a literal one, its time included.
const QDateTime kNow(QDate(2026, 12, 17), QTime(20, 0, 0), Qt::UTC);

// A check whose answer the test gives when it likes.
class FakeCheck : public PluginConnector, public LocalMCPProbing {
public:
    // Records the key just as the store handed it over and keeps the reply uncalled, so the plugin
    // stays in connecting until the test calls answer().
    void check(const QString& key, PluginConnectReply reply) override
    {
        keys.append(key);
        replies.append(std::move(reply));
    }
    // A local probe has no key to record, so only replies grows. After a probe the indexes of keys
    // and replies no longer match.
    void probe(PluginConnectReply reply) override { replies.append(std::move(reply)); }
    // The index counts every reply queued in this Fixture, whichever plugin or store asked. at()
    // needs an existing index, so the attempt has to be started first. A reply stays in the list
    // after it is called, and later indexes do not shift.
    void answer(int index, Expected<PluginAccount, PluginConnectionError> result) { replies.at(index)(std::move(result)); }

    QStringList keys;
    QList<PluginConnectReply> replies;
};

// One override of grantStatus and one of clearGrant serve all four interfaces, so the same class
// can be passed as the Gmail, YouTube, QuickBooks or Google Ads reader. The grant lives in memory
// only and is carried into a restart just when the same object is passed again.
class FakeGrant : public GmailGrantReading, public YouTubeGrantReading, public QuickBooksGrantReading, public GoogleAdsGrantReading {
public:
    explicit FakeGrant(std::optional<PluginGrantStatus> status = std::nullopt)
        : status(std::move(status))
    {
    }
    std::optional<PluginGrantStatus> grantStatus() const override { return status; }
    // Counts its calls so that a test can see that a disconnect reached the grant. It succeeds
    // every time, also when there was no grant to drop.
    Expected<Ok, SealedFileError> clearGrant() override
    {
        status.reset();
        ++clears;
        return Ok{};
    }
    // Unset means there is no grant. When set, its flag decides the restored state: false gives
    // connected, true gives needsReauth.
    std::optional<PluginGrantStatus> status;
    int clears = 0;
};

// Without a second argument the detail stays unset instead of holding an empty text.
PluginAccount account(const char* label, std::optional<QString> detail = std::nullopt)
{
    return {QString::fromUtf8(label), std::move(detail)};
}

// Each call builds an equal token, so what a token store loads can be compared with a new token().
// It names no account, which is why a restored sign-in shows the default account of its card. Its
// value is also the text searched for in messages that must not show it.
PluginOAuthAccessToken token()
{
    PluginOAuthAccessToken t;
    t.value = QStringLiteral("access-secret");
    t.tokenType = QStringLiteral("Bearer");
    return t;
}

// A data folder for the connections and another for the sign-in files, with the store's
// every outside part faked.
struct Fixture {
    // Both folders are deleted together with the Fixture, so files carry over from one store to
    // the next only within one Fixture.
    QTemporaryDir data;
    QTemporaryDir tokens;
    // Stands behind the key connectors, the Blender probe and the hosted sign-in alike, which is
    // why their replies share one numbering.
    std::shared_ptr<FakeCheck> check = std::make_shared<FakeCheck>();
    // Holds one object per plugin id for the current run; make() empties it.
    QMap<QString, std::shared_ptr<PluginOAuthTokenStore>> tokenStores;
    QStringList revoked;

    QUrl dataURL() const { return QUrl::fromLocalFile(data.path()); }
    QString dataFile(const char* suffix) const { return data.filePath(kFile + QLatin1String(suffix)); }
    // A separate handle on the file the store uses. Tests seed entries through it before make()
    // and read back through it what the store wrote.
    SealedJSONFile<StoredMap> file() const { return {dataURL(), kFile}; }

    // The store under test gets its token stores through this same function, so a token saved here
    // by a test lands where the store looks. It returns null for an id that has no base name for a
    // sign-in file.
    std::shared_ptr<PluginOAuthTokenStore> tokenStore(const QString& id)
    {
        const auto name = PluginOAuthTokenStore::baseName(id);
        if (!name)
            return nullptr;
        // operator[] inserts a null pointer for a new id, and the reference lets the next lines
        // fill that slot in place.
        auto& store = tokenStores[id];
        if (!store)
            store = std::make_shared<PluginOAuthTokenStore>(QUrl::fromLocalFile(tokens.path()), *name);
        return store;
    }

    // The lambdas capture this Fixture, so it must outlive every store built from these options.
    // The grant readers, the Apollo migration and the Google Ads connect are left alone here; a
    // test that needs one sets it before make().
    PluginConnectionStore::Options options()
    {
        PluginConnectionStore::Options o;
        o.directory = dataURL();
        // Only these three plugins have a key connector. Another plugin that takes a key, such as
        // fal, is refused with "can't be connected yet", and several tests rely on that.
        for (const char* id : {"github", "stripe", "slack"})
            o.connectors.insert(QString::fromUtf8(id), check);
        o.localProbers.insert(QStringLiteral("blender"), check);
        o.tokenStores = [this](const QString& id) { return tokenStore(id); };
        o.revokePlugin = [this](const QString& id) { revoked.append(id); };
        // Queues the reply and saves no token. A test that plays a sign-in which kept its token
        // has to save one through tokenStore() itself.
        o.hostedSignIn = [this](const Plugin&, PluginConnectReply reply) { check->replies.append(std::move(reply)); };
        o.clock = [] { return kNow; };
        return o;
    }
    std::unique_ptr<PluginConnectionStore> make() { return make(options()); }
    // Builds the store as a new run of the application would. The options come by value, so a test
    // can pass the same ones again for a restart; their tokenStores function then fills the
    // emptied map with new objects that know only what is on disk.
    std::unique_ptr<PluginConnectionStore> make(PluginConnectionStore::Options o)
    {
        tokenStores.clear(); // a new run reads the sign-in files afresh
        return std::make_unique<PluginConnectionStore>(std::move(o));
    }
};

const Plugin& card(PluginID id)
{
    return Plugin::card(id);
}

// load() may fail, or succeed without holding a map, and both come back as an empty map. An empty
// result therefore does not show that the file is gone; a test that needs this asks QFileInfo.
StoredMap storedOnDisk(const Fixture& f)
{
    auto loaded = f.file().load();
    return loaded && *loaded ? **loaded : StoredMap();
}

} // namespace

TEST(PluginConnectionStore, StartUpRestoresSealedEntriesTokensAndGrants)
{
    Fixture f;
    // The id "retired" has neither a connector nor a prober in the options, yet its entry is
    // restored with the account from the file.
    ASSERT_TRUE(f.file().save({
        {QStringLiteral("github"), {QStringLiteral("ghp_key"), account("octo", QStringLiteral("octo-org")), kNow}},
        {QStringLiteral("blender"), {QStringLiteral("loopback"), account("Blender 4.2"), kNow}},
        {QStringLiteral("retired"), {QStringLiteral("old"), account("Retired"), kNow}},
    }));
    // The token has to be on disk before make(), which drops this token store object and leaves
    // only the file for the new store to find.
    f.tokenStore(QStringLiteral("linear"))->save(token());

    auto options = f.options();
    options.gmailTokens = std::make_shared<FakeGrant>(PluginGrantStatus{account("me@example.com"), false});
    options.youtubeTokens = std::make_shared<FakeGrant>(PluginGrantStatus{account("My channel"), true});
    options.googleadsTokens = std::make_shared<FakeGrant>(PluginGrantStatus{account("Ads", QStringLiteral("2 accounts")), false});
    // No QuickBooks reader: QuickBooks restores nothing.
    const auto store = f.make(options);

    // The result merges three sources: the sealed file, the token stores and the grant readers.
    // The token for linear names no account, so the default account of its card appears. The
    // YouTube grant carries the renewal flag and comes back as needsReauth.
    const QMap<QString, PluginConnection> expected{
        {QStringLiteral("github"), PluginConnection::connected(account("octo", QStringLiteral("octo-org")))},
        {QStringLiteral("blender"), PluginConnection::connected(account("Blender 4.2"))},
        {QStringLiteral("retired"), PluginConnection::connected(account("Retired"))},
        {QStringLiteral("linear"), PluginConnection::connected(account("Linear workspace", QStringLiteral("Connected through Quorvantel")))},
        {QStringLiteral("gmail"), PluginConnection::connected(account("me@example.com"))},
        {QStringLiteral("youtube"), PluginConnection::needsReauth(account("My channel"))},
        {QStringLiteral("googleads"), PluginConnection::connected(account("Ads", QStringLiteral("2 accounts")))},
    };
    EXPECT_EQ(store->connections(), expected);
    // YouTube is absent because needsReauth does not count as connected. The ids come in
    // alphabetical order, not grouped by the source they came from.
    EXPECT_EQ(store->connectedPluginIDs(), (QStringList{"blender", "github", "gmail", "googleads", "linear", "retired"}));
    EXPECT_TRUE(store->loadNotice().isEmpty());

    // A first start without any file restores only what other stores hold.
    Fixture empty;
    EXPECT_TRUE(empty.make()->connections().isEmpty());
}

// Sentry and Google Ads have a word for the thing that is connected, an organization or accounts,
// while GitHub falls back to the plain name on its card.
TEST(PluginConnectionStore, DefaultAccountsNameTheVendorsContainer)
{
    EXPECT_EQ(defaultAccount(card(PluginID::sentry)), account("Sentry organization", QStringLiteral("Connected through Quorvantel")));
    EXPECT_EQ(defaultAccount(card(PluginID::googleads)).label, QStringLiteral("Google Ads accounts"));
    EXPECT_EQ(defaultAccount(card(PluginID::github)).label, card(PluginID::github).name);
}

TEST(PluginConnectionStore, GatewayCredentialFollowsEachPluginsGroupAndState)
{
    Fixture f;
    // The slack entry has an account but no key. It shows that an entry alone is not enough: the
    // credential for slack must be none.
    ASSERT_TRUE(f.file().save({
        {QStringLiteral("github"), {QStringLiteral("ghp_key"), account("octo"), kNow}},
        {QStringLiteral("slack"), {QString(), account("empty"), kNow}},
    }));
    f.tokenStore(QStringLiteral("linear"))->save(token());
    auto options = f.options();
    options.gmailTokens = std::make_shared<FakeGrant>(PluginGrantStatus{account("inbox"), false});
    options.youtubeTokens = std::make_shared<FakeGrant>(PluginGrantStatus{account("channel"), true});
    options.quickbooksTokens = std::make_shared<FakeGrant>(PluginGrantStatus{account("company"), false});
    const auto store = f.make(options);

    using Cred = std::optional<PluginGatewayCredential>;
    const Cred none;
    const PluginConnection connected = PluginConnection::connected(account("a"));
    // The rows run in order on one store, and a state set by one row stays for the next. Rows that
    // leave the restored state alone must therefore come before rows that override the same id, as
    // with github, linear and gmail. Plugins that sign in need two things, a connected state and a
    // usable token or grant: linear has a token but gets none while it needs a new sign-in, and
    // apollo is connected but gets none for want of a token.
    const struct {
        const char* id;
        std::optional<PluginConnection> state; // none: leave as restored
        Cred expected;
    } cases[] = {
        // A pasted key is read from the sealed record whatever the card shows.
        {"github", std::nullopt, PluginGatewayCredential::bearer(QStringLiteral("ghp_key"))},
        {"github", PluginConnection::failed(QStringLiteral("bad key")), PluginGatewayCredential::bearer(QStringLiteral("ghp_key"))},
        {"slack", std::nullopt, none},
        {"stripe", connected, none},
        {"linear", std::nullopt, PluginGatewayCredential::oauthMCP()},
        {"linear", PluginConnection::needsReauth(account("a")), none},
        {"linear", PluginConnection::connecting(), none},
        {"apollo", connected, none}, // no token stored
        {"gmail", std::nullopt, PluginGatewayCredential::oauthGoogle()},
        {"gmail", PluginConnection::disconnected(), none},
        {"youtube", connected, none}, // the grant needs renewing
        {"googleads", connected, none}, // no reader
        {"quickbooks", connected, PluginGatewayCredential::oauthIntuit()},
        {"blender", connected, PluginGatewayCredential::loopback()},
        {"unity", PluginConnection::failed(QStringLiteral("not running")), none},
        {"metaads", connected, none},
        {"x", connected, none},
        {"retired", connected, none},
    };
    for (const auto& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        // Sets the published state directly, without a check or a sign-in, so the stored keys,
        // tokens and grants remain what they were at start-up.
        if (c.state)
            store->setConnectionForTesting(id, *c.state);
        EXPECT_EQ(store->gatewayCredential(id), c.expected) << c.id;
    }
}

TEST(PluginConnectionStore, ConnectedIDsCountOnlyConnectedStates)
{
    Fixture f;
    const auto store = f.make();
    store->setConnectionForTesting(QStringLiteral("github"), PluginConnection::connected(account("g")));
    store->setConnectionForTesting(QStringLiteral("fal"), PluginConnection::connected(account("f")));
    store->setConnectionForTesting(QStringLiteral("slack"), PluginConnection::needsReauth(account("s")));
    store->setConnectionForTesting(QStringLiteral("stripe"), PluginConnection::failed(QStringLiteral("no")));
    store->setConnectionForTesting(QStringLiteral("vercel"), PluginConnection::connecting());
    store->setConnectionForTesting(QStringLiteral("unity"), PluginConnection::disconnected());
    // One id for each remaining state shows that these are left out. The order is sorted too:
    // github was set before fal but comes after it.
    EXPECT_EQ(store->connectedPluginIDs(), (QStringList{"fal", "github"}));
}

TEST(PluginConnectionStore, DismissingAFailureOnlyLeavesAFailedState)
{
    Fixture f;
    // The sealed entry gives github something to fall back to when its failure is dismissed;
    // stripe has nothing stored.
    ASSERT_TRUE(f.file().save({{QStringLiteral("github"), {QStringLiteral("k"), account("octo"), kNow}}}));
    const auto store = f.make();
    const std::optional<PluginConnection> none;
    // A failed github returns to connected with the stored account octo, and a failed stripe
    // returns to disconnected. The other states stay untouched, and fal, which has no entry, must
    // not gain one by being dismissed.
    const struct {
        const char* id;
        std::optional<PluginConnection> before;
        std::optional<PluginConnection> after;
    } cases[] = {
        {"github", PluginConnection::failed(QStringLiteral("bad")), PluginConnection::connected(account("octo"))},
        {"stripe", PluginConnection::failed(QStringLiteral("bad")), PluginConnection::disconnected()},
        {"stripe", PluginConnection::connecting(), PluginConnection::connecting()},
        {"stripe", PluginConnection::connected(account("s")), PluginConnection::connected(account("s"))},
        {"stripe", PluginConnection::needsReauth(account("s")), PluginConnection::needsReauth(account("s"))},
        {"stripe", PluginConnection::disconnected(), PluginConnection::disconnected()},
        {"fal", none, none},
    };
    for (const auto& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        if (c.before)
            store->setConnectionForTesting(id, *c.before);
        store->dismissFailure(id);
        EXPECT_EQ(store->connection(id), c.after) << c.id;
    }
}

TEST(PluginConnectionStore, KeysAreTrimmedKeptSealedAndNeverPublished)
{
    Fixture f;
    const auto store = f.make();
    QSignalSpy changed(store.get(), &PluginConnectionStore::connectionsChanged);

    store->connect(card(PluginID::fal), QStringLiteral("key")); // no connector
    EXPECT_EQ(store->connection(QStringLiteral("fal")), PluginConnection::failed(card(PluginID::fal).name + QStringLiteral(" can't be connected yet.")));
    // Trimming leaves nothing of a key made of blanks, a newline and a tab, so it is refused
    // before any connector is asked.
    store->connect(card(PluginID::github), QStringLiteral(" \n\t"));
    EXPECT_EQ(store->connection(QStringLiteral("github")), PluginConnection::failed(QStringLiteral("Paste an API key first.")));
    EXPECT_TRUE(f.check->replies.isEmpty()) << "refusals start no check";

    store->connect(card(PluginID::github), QStringLiteral("  ghp_secret\n"));
    EXPECT_EQ(store->connection(QStringLiteral("github")), PluginConnection::connecting());
    // The connector receives the trimmed key, and the same trimmed text is what the sealed file
    // holds after the answer.
    EXPECT_EQ(f.check->keys, QStringList{QStringLiteral("ghp_secret")});
    f.check->answer(0, account("octo"));
    EXPECT_EQ(store->connection(QStringLiteral("github")), PluginConnection::connected(account("octo")));
    EXPECT_EQ(storedOnDisk(f), (StoredMap{{QStringLiteral("github"), {QStringLiteral("ghp_secret"), account("octo"), kNow}}}));
    // Mode 0600 lets the owner read and write the file and gives nobody else access.
    EXPECT_EQ(modeOf(f.dataFile(".enc")), 0600u);
    // Searches the raw bytes for the plain key: the file must hold it in sealed form only, and the
    // map given to QML must not hold it at all.
    EXPECT_FALSE(readAll(f.dataFile(".enc")).contains("ghp_secret"));
    EXPECT_FALSE(QJsonDocument::fromVariant(store->connectionsForQML()).toJson().contains("ghp_secret"));
    // Four changes are certain by now: fal failed, github failed, github connecting and github
    // connected. The lower bound leaves room for further signals.
    EXPECT_GE(changed.count(), 4);

    // A wrong key later fails but keeps the earlier one in use.
    store->connect(card(PluginID::github), QStringLiteral("wrong"));
    // Index 1, because the first GitHub check took index 0 and the two refused attempts queued
    // nothing.
    f.check->answer(1, unexpected(PluginConnectionError::rejected(QStringLiteral("GitHub refused the token."))));
    EXPECT_EQ(store->connection(QStringLiteral("github")), PluginConnection::failed(QStringLiteral("GitHub refused the token.")));
    // The card shows a failure while the credential still works: for a pasted key it is read from
    // the sealed record, and a rejected check does not overwrite that record.
    EXPECT_EQ(store->gatewayCredential(QStringLiteral("github")), PluginGatewayCredential::bearer(QStringLiteral("ghp_secret")));
    EXPECT_EQ(storedOnDisk(f).value(QStringLiteral("github")).secret, QStringLiteral("ghp_secret"));

    // A local application keeps only the marker; a restart shows both again.
    store->connect(card(PluginID::blender), QString());
    // The probe queued its reply after the two GitHub checks, hence index 2. An empty key is
    // accepted here because a local application is probed and not given a key.
    f.check->answer(2, account("Blender"));
    const auto again = f.make();
    EXPECT_EQ(again->connectedPluginIDs(), (QStringList{"blender", "github"}));
    EXPECT_EQ(storedOnDisk(f).value(QStringLiteral("blender")).secret, QStringLiteral("loopback"));
}

TEST(PluginConnectionStore, OnlyTheLatestAttemptOfAPluginCounts)
{
    Fixture f;
    auto store = f.make();
    store->connect(card(PluginID::stripe), QStringLiteral("first"));
    store->connect(card(PluginID::stripe), QStringLiteral("second"));
    // The answers come in the reverse order of the attempts. If the older answer counted, it would
    // arrive last and replace both the shown account and the stored key with those of the first
    // attempt.
    f.check->answer(1, account("second"));
    f.check->answer(0, account("first"));
    EXPECT_EQ(store->connection(QStringLiteral("stripe")), PluginConnection::connected(account("second")));
    EXPECT_EQ(storedOnDisk(f).value(QStringLiteral("stripe")).secret, QStringLiteral("second"));

    // Disconnecting during an attempt: whatever the attempt says later is dropped.
    for (bool succeeds : {true, false}) {
        store->connectOAuth(card(PluginID::notion));
        // Takes the index of the reply just queued. The two Stripe checks used 0 and 1, so the
        // first pass of the loop gets 2 and the second gets 3.
        const int index = int(f.check->replies.size()) - 1;
        store->disconnect(card(PluginID::notion));
        if (succeeds) {
            // The sign-in kept its token before it answered; the disconnect still holds.
            f.tokenStore(QStringLiteral("notion"))->save(token());
            // A successful answer to a cancelled attempt must also clear the token saved in the
            // meantime. If it stayed on disk, the next start would find it and restore notion as
            // connected.
            f.check->answer(index, account("late"));
            EXPECT_FALSE(f.tokenStore(QStringLiteral("notion"))->load());
            EXPECT_TRUE(filesIn(f.tokens.path()).filter(QStringLiteral("notion")).isEmpty());
        } else
            f.check->answer(index, unexpected(PluginConnectionError::unreachable(QStringLiteral("timed out"))));
        EXPECT_EQ(store->connection(QStringLiteral("notion")), PluginConnection::disconnected()) << succeeds;
    }

    // A reconnect that supersedes a disconnected sign-in keeps what the newer one signs in with.
    store->connectOAuth(card(PluginID::notion));
    // Remembers index 4 for the sign-in about to be cancelled; the reconnect below then queues its
    // reply at 5.
    const int stale = int(f.check->replies.size()) - 1;
    store->disconnect(card(PluginID::notion));
    store->connectOAuth(card(PluginID::notion));
    f.tokenStore(QStringLiteral("notion"))->save(token());
    // The cancelled attempt answers while a newer one is running. Clearing the token now, as in
    // the loop above, would delete what the newer sign-in depends on, so the stale answer must
    // leave the token store alone.
    f.check->answer(stale, account("stale"));
    f.check->answer(stale + 1, account("newer"));
    EXPECT_EQ(store->connection(QStringLiteral("notion")), PluginConnection::connected(account("newer")));
    EXPECT_EQ(f.tokenStore(QStringLiteral("notion"))->load(), token());

    // An answer that arrives after the store is gone is dropped too.
    store->connect(card(PluginID::slack), QStringLiteral("k"));
    auto late = f.check->replies.last();
    // The reply outlives the store because the test holds a copy. When it is called, it has to
    // notice that the store is gone instead of using it. Nothing is left to compare, so reaching
    // the end of the test is the result.
    store.reset();
    late(account("gone"));
}

TEST(PluginConnectionStore, RefusedFlowsNeverReachConnecting)
{
    Fixture f;
    auto options = f.options();
    // Without a hosted sign-in Apollo has no way to connect, which puts it among the refused
    // plugins below.
    options.hostedSignIn = nullptr;
    const auto store = f.make(options);
    const struct {
        PluginID id;
        const char* message;
    } cases[] = {
        {PluginID::gmail, "Gmail isn't configured in this build."},
        {PluginID::youtube, "YouTube isn't configured in this build."},
        {PluginID::quickbooks, "QuickBooks isn't configured in this build."},
        {PluginID::metaads, "Meta Ads isn't configured in this build."},
        {PluginID::x, "X can't be connected yet."},
        {PluginID::unity, "Unity can't be connected yet."},
        {PluginID::apollo, "Apollo can't be connected yet."},
    };
    for (const auto& c : cases) {
        const Plugin& plugin = card(c.id);
        // A new spy for each plugin starts its count at zero, so earlier rounds do not add to it.
        QSignalSpy changed(store.get(), &PluginConnectionStore::connectionsChanged);
        store->connect(plugin, QStringLiteral("key"));
        // Passing through connecting first would publish twice, once for connecting and once for
        // failed. A count of one shows that the refusal came before an attempt began.
        EXPECT_EQ(changed.count(), 1) << "straight to failed, never connecting: " << qPrintable(plugin.id);
        QString expected = QString::fromUtf8(c.message);
        // For this wording the name is taken from the plugin's card, so the comparison follows the
        // card and not the literal in the table. The "isn't configured" texts are compared word
        // for word.
        if (expected.endsWith(QLatin1String(" can't be connected yet.")))
            expected = plugin.name + QStringLiteral(" can't be connected yet.");
        EXPECT_EQ(store->connection(plugin.id), PluginConnection::failed(expected)) << qPrintable(plugin.id);
    }
    EXPECT_TRUE(f.check->replies.isEmpty());
}

// Each option function left empty is named, so the app's start-up can refuse it; the Google
// Ads connect falls back to its default and so is never missing.
TEST(PluginConnectionStore, EveryEmptyOptionFunctionIsNamed)
{
    Fixture f;
    // Fixture::options() leaves the Apollo migration empty, so it must be filled in here before
    // the store can report that nothing is unset.
    EXPECT_EQ(f.make([&] {
        auto o = f.options();
        o.apolloMigration = [](std::function<void()> done) { done(); };
        return o;
    }())->unsetOptions(), std::nullopt);

    const struct {
        const char* name;
        std::function<void(PluginConnectionStore::Options&)> clear;
    } cases[] = {
        {"hostedSignIn", [](auto& o) { o.hostedSignIn = {}; }},
        {"tokenStores", [](auto& o) { o.tokenStores = {}; }},
        {"revokePlugin", [](auto& o) { o.revokePlugin = {}; }},
        {"clock", [](auto& o) { o.clock = {}; }},
    };
    // The options are built anew for each row, so exactly one function is empty at a time and the
    // message must name that one alone.
    for (const auto& c : cases) {
        auto o = f.options();
        o.apolloMigration = [](std::function<void()> done) { done(); };
        c.clear(o);
        const std::optional<QString> unset = f.make(std::move(o))->unsetOptions();
        ASSERT_TRUE(unset) << c.name;
        EXPECT_EQ(*unset, QStringLiteral("The plugin connection store was started with these options unset: %1. Each one "
                                         "must be given a function where the application builds the store.")
                              .arg(QLatin1String(c.name)));
    }
    // Here the Apollo migration is left out as well, so two functions are empty. The message lists
    // both, separated by a comma.
    auto bare = f.options();
    bare.revokePlugin = {};
    EXPECT_TRUE(f.make(std::move(bare))->unsetOptions()->contains(QStringLiteral("unset: apolloMigration, revokePlugin.")));
}

TEST(PluginConnectionStore, DisconnectClearsWhatThePluginKeptAndRevokesItsSessions)
{
    Fixture f;
    auto options = f.options();
    // The test keeps its own pointer to the reader, because it reads the count of cleared grants
    // after the store has used it.
    auto ads = std::make_shared<FakeGrant>(PluginGrantStatus{account("Ads"), false});
    options.googleadsTokens = ads;
    // Two entries are needed: disconnecting github must rewrite the file with stripe left in it,
    // and disconnecting stripe must then remove the file.
    ASSERT_TRUE(f.file().save({
        {QStringLiteral("github"), {QStringLiteral("k1"), account("octo"), kNow}},
        {QStringLiteral("stripe"), {QStringLiteral("k2"), account("acct"), kNow}},
    }));
    f.tokenStore(QStringLiteral("sentry"))->save(token());
    const auto store = f.make(options);
    ASSERT_EQ(store->connection(QStringLiteral("sentry"))->state(), State::connected);

    store->disconnect(card(PluginID::sentry));
    EXPECT_EQ(store->connection(QStringLiteral("sentry")), PluginConnection::disconnected());
    // The whole folder must be empty, so neither file of the sealed pair may stay behind.
    EXPECT_EQ(filesIn(f.tokens.path()), QStringList());
    EXPECT_FALSE(f.tokenStore(QStringLiteral("sentry"))->load());
    EXPECT_TRUE(f.revoked.isEmpty()) << "the gateway is told later, not inside disconnect";
    // The revocation was queued on the event loop; this runs it.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.revoked, QStringList{QStringLiteral("sentry")});

    store->disconnect(card(PluginID::googleads));
    EXPECT_EQ(ads->clears, 1);

    store->disconnect(card(PluginID::github));
    EXPECT_EQ(storedOnDisk(f).keys(), QStringList{QStringLiteral("stripe")});
    store->disconnect(card(PluginID::stripe));
    EXPECT_FALSE(QFileInfo::exists(f.dataFile(".enc"))) << "the last key takes the file with it";
    // The key file goes together with the data it sealed.
    EXPECT_FALSE(QFileInfo::exists(f.dataFile(".key")));

    // The same options are used again, so the Google Ads reader is the same object. Its grant was
    // cleared above, and it therefore restores nothing, just like the emptied folders.
    const auto restarted = f.make(options);
    EXPECT_TRUE(restarted->connectedPluginIDs().isEmpty());
}

// Disconnects that cannot be written still stop the plugin now, say why on the card, and
// are not undone by the next start.
TEST(PluginConnectionStore, ADisconnectWhoseFilesStayIsShownAndHoldsAfterARestart)
{
    Fixture f;
    f.tokenStore(QStringLiteral("linear"))->save(token());
    const auto store = f.make();
    ASSERT_EQ(store->connection(QStringLiteral("linear"))->state(), State::connected);

    // Only the sign-in folder refuses the unprivileged user; the data folder takes the note.
    QFile::setPermissions(f.data.path(), QFile::Permissions(0x7777));
    // The result is false when the rights could not be dropped. The disconnect has then not been
    // tried under the needed conditions, so the test is skipped and not failed.
    const bool ran = withUnwritableFolder(f.tokens.path(), [&] { store->disconnect(card(PluginID::linear)); });
    if (!ran)
        GTEST_SKIP() << "cannot drop root rights here";
    const auto failed = store->connection(QStringLiteral("linear"));
    ASSERT_EQ(failed->state(), State::failed);
    const QString head = QStringLiteral("Disconnected Linear, but the change couldn't be saved: ");
    EXPECT_TRUE(failed->message()->startsWith(head)) << qPrintable(*failed->message());
    EXPECT_TRUE(failed->message()->endsWith(QStringLiteral(". It stays disconnected after a restart.")));
    // The closing sentence checked above is 40 characters long, counting its leading full stop and
    // space. A message longer than the opening plus 40 must therefore have a reason between the
    // two.
    EXPECT_GT(failed->message()->size(), head.size() + 40) << "the reason is given";
    EXPECT_FALSE(failed->message()->contains(QStringLiteral("access-secret")));
    // No credential is given out although the token is still on disk, because linear no longer
    // counts as connected.
    EXPECT_FALSE(store->gatewayCredential(QStringLiteral("linear")));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.revoked, QStringList{QStringLiteral("linear")}) << "live sessions end at once";
    // The sealed data and its key are both still there, since the folder refused their removal.
    EXPECT_EQ(filesIn(f.tokens.path()).size(), 2);
    // Masks out the owner's bits and expects nothing to remain, so neither the group nor others
    // may read or write the note.
    EXPECT_EQ(QFile::permissions(f.data.filePath(QString::fromLatin1(PluginConnectionStore::tombstoneFileName)))
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // The sign-in file is still there, but the next start does not bring it back, and
    // removes it now that it can.
    const auto restarted = f.make();
    // The restarted store may have no entry for linear or may show it in some state; a missing
    // entry is read as disconnected. What matters is that it is not connected.
    EXPECT_NE(restarted->connection(QStringLiteral("linear")).value_or(PluginConnection::disconnected()).state(), State::connected);
    EXPECT_FALSE(restarted->gatewayCredential(QStringLiteral("linear")));
    EXPECT_EQ(filesIn(f.tokens.path()), QStringList());
    // The note goes once the sign-in files are removed, so it does not hold back the new sign-in
    // saved below.
    EXPECT_FALSE(QFileInfo::exists(f.data.filePath(QString::fromLatin1(PluginConnectionStore::tombstoneFileName))));

    // Signing in again is a fresh start.
    f.tokenStore(QStringLiteral("linear"))->save(token());
    EXPECT_EQ(f.make()->connection(QStringLiteral("linear"))->state(), State::connected);
}

TEST(PluginConnectionStore, AnUnwritableDataFolderShowsWhatItRestoresAsNeedingAttention)
{
    Fixture f;
    ASSERT_TRUE(f.file().save({{QStringLiteral("github"), {QStringLiteral("k1"), account("octo"), kNow}}}));
    std::unique_ptr<PluginConnectionStore> store;
    // The results are copied out of the block because the restart has to happen while the folder
    // is still unwritable, and the restarted store is gone when the block ends.
    std::optional<PluginConnection> afterDisconnect;
    std::optional<PluginConnection> afterRestart;
    std::optional<PluginGatewayCredential> credentialAfterRestart;
    const bool ran = withUnwritableFolder(f.data.path(), [&] {
        store = f.make();
        // The sealed file and the note of a disconnect both belong in this folder, so neither can
        // record the change. This is why the message says the plugin may be connected again,
        // unlike the case where only the sign-in folder refuses.
        store->disconnect(card(PluginID::github));
        afterDisconnect = store->connection(QStringLiteral("github"));
        const auto restarted = f.make();
        afterRestart = restarted->connection(QStringLiteral("github"));
        credentialAfterRestart = restarted->gatewayCredential(QStringLiteral("github"));
    });
    if (!ran)
        GTEST_SKIP() << "cannot drop root rights here";
    ASSERT_TRUE(afterDisconnect);
    EXPECT_EQ(afterDisconnect->state(), State::failed);
    EXPECT_TRUE(afterDisconnect->message()->startsWith(QStringLiteral("Disconnected GitHub for now, but the change couldn't be saved: ")))
        << qPrintable(*afterDisconnect->message());
    EXPECT_TRUE(afterDisconnect->message()->endsWith(QStringLiteral("It may be connected again at the next start.")));
    EXPECT_EQ(storedOnDisk(f).keys(), QStringList{QStringLiteral("github")}) << "nothing could be written";

    // Nothing could record the disconnect, so what comes back is not trusted.
    ASSERT_TRUE(afterRestart);
    EXPECT_EQ(afterRestart->state(), State::failed);
    EXPECT_TRUE(afterRestart->message()->startsWith(QStringLiteral("Quorvantel can't write to its data folder (") + f.data.path()))
        << qPrintable(*afterRestart->message());
    // For a pasted key the credential normally comes from the sealed record whatever the card
    // shows. A start that cannot write to the data folder is the exception: the record is
    // readable, but no key is given out.
    EXPECT_FALSE(credentialAfterRestart);

    // Writable again, the key is what it was.
    EXPECT_EQ(f.make()->connection(QStringLiteral("github"))->state(), State::connected);
}

TEST(PluginConnectionStore, ADamagedFileIsKeptAndReported)
{
    // Every kind of damage gets its own Fixture, so neither files nor reply indexes carry over
    // between rounds.
    for (const auto& damage : sealedDamages()) {
        SCOPED_TRACE(damage.what);
        Fixture f;
        ASSERT_TRUE(f.file().save({{QStringLiteral("github"), {QStringLiteral("k1"), account("octo"), kNow}}}));
        damage.apply(f.dataFile(".key"), f.dataFile(".enc"));
        // Read after the damage was done: these are the bytes that must survive unchanged in the
        // set-aside copy, not those of the intact file.
        const QByteArray original = readAll(f.dataFile(".enc"));

        const auto store = f.make();
        EXPECT_TRUE(store->connections().isEmpty());
        EXPECT_EQ(store->loadNotice(), QString::fromUtf8(PluginConnectionStore::damagedNotice));
        // The damaged file is moved to another name and not deleted. The move also frees the usual
        // name, so the connect below can write a new file there.
        const QStringList kept = setAsideFiles(f.data.path(), kFile, QStringLiteral("enc"));
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readAll(f.data.filePath(kept[0])), original);

        store->connect(card(PluginID::stripe), QStringLiteral("k2"));
        f.check->answer(0, account("acct"));
        // The new file holds stripe alone. The github entry is not recovered; it remains only
        // inside the set-aside copy.
        EXPECT_EQ(storedOnDisk(f).keys(), QStringList{QStringLiteral("stripe")});
        EXPECT_EQ(readAll(f.data.filePath(kept[0])), original);
    }
}

TEST(PluginConnectionStore, AnUnmovableDamagedFileMakesTheStoreReadOnly)
{
    Fixture f;
    ASSERT_TRUE(f.file().save({{QStringLiteral("github"), {QStringLiteral("k1"), account("octo"), kNow}}}));
    // One extra byte makes the key file unusable while the sealed data itself stays whole. That
    // data is what the store must not overwrite or delete.
    writeFile(f.dataFile(".key"), readAll(f.dataFile(".key")) + "x");
    const QByteArray original = readAll(f.dataFile(".enc"));

    std::unique_ptr<PluginConnectionStore> store;
    const bool ran = withUnwritableFolder(f.data.path(), [&] {
        store = f.make();
        store->connect(card(PluginID::stripe), QStringLiteral("k2"));
        // A successful answer would normally write the sealed file. Here that would replace the
        // original, which could not be moved aside first.
        f.check->answer(0, account("acct"));
        store->disconnect(card(PluginID::stripe)); // the map is empty again: would delete
    });
    if (!ran)
        GTEST_SKIP() << "cannot drop root rights here";
    EXPECT_TRUE(store->isReadOnly());
    EXPECT_EQ(store->loadNotice(), QString::fromUtf8(PluginConnectionStore::damagedNotice));
    EXPECT_EQ(readAll(f.dataFile(".enc")), original);
    // Still just the original pair: no set-aside copy, no note and no partly written file was
    // added.
    EXPECT_EQ(filesIn(f.data.path()).size(), 2);

    // Writable again: the next change moves the original aside before writing.
    store->connect(card(PluginID::slack), QStringLiteral("k3"));
    // Index 1, because the Stripe check inside the block took index 0.
    f.check->answer(1, account("team"));
    EXPECT_FALSE(store->isReadOnly());
    // Stripe is missing because it was disconnected before the folder became writable, and github
    // is only in the copy that was moved aside.
    EXPECT_EQ(storedOnDisk(f).keys(), QStringList{QStringLiteral("slack")});
    const QStringList kept = setAsideFiles(f.data.path(), kFile, QStringLiteral("enc"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readAll(f.data.filePath(kept[0])), original);
}

TEST(PluginConnectionStore, ADamagedSignInNeedsANewSignIn)
{
    Fixture f;
    f.tokenStore(QStringLiteral("vercel"))->save(token());
    // The file name is the plugin's base name for sign-ins, here "vercel_gateway_oauth", followed
    // by ".enc".
    const QString data = f.tokens.filePath(QStringLiteral("vercel_gateway_oauth.enc"));
    QByteArray bytes = readAll(data);
    // Flips a single bit of the byte at index 20, which is enough to make the file count as
    // damaged.
    bytes[20] = char(bytes[20] ^ 0x40);
    writeFile(data, bytes);

    const auto store = f.make();
    // The file can't be read, but its presence shows that there was a sign-in. The card therefore
    // asks for a new one under the default account instead of showing nothing, as happens with
    // entries lost in the connections file.
    EXPECT_EQ(store->connection(QStringLiteral("vercel")), PluginConnection::needsReauth(defaultAccount(card(PluginID::vercel))));
    EXPECT_EQ(store->gatewayCredential(QStringLiteral("vercel")), std::nullopt);
    EXPECT_EQ(store->loadNotice(), QString::fromUtf8(PluginConnectionStore::damagedNotice));
    EXPECT_EQ(setAsideFiles(f.tokens.path(), QStringLiteral("vercel_gateway_oauth"), QStringLiteral("enc")).size(), 1);
}

// The Plugins screen binds to `connections` and calls the store by plugin id.
TEST(PluginConnectionStore, ViewsBindToThePublishedConnections)
{
    Fixture f;
    const auto store = f.make();
    QQmlEngine engine;
    // A context property does not take ownership of the object. The store is declared before the
    // engine, so the engine is destroyed first and its expressions do not outlive what they read.
    engine.rootContext()->setContextProperty(QStringLiteral("plugins"), store.get());
    // Before the first attempt there is no github entry, and reading the state of an undefined
    // value would raise an error in the expression. The condition turns that case into "none".
    QQmlExpression state(engine.rootContext(), nullptr, QStringLiteral("plugins.connections.github ? plugins.connections.github.state : 'none'"));
    state.setNotifyOnValueChanged(true);
    // This evaluation also registers what the expression depends on. Without it valueChanged would
    // not be emitted later.
    EXPECT_EQ(state.evaluate().toString(), QStringLiteral("none"));
    QSignalSpy updated(&state, &QQmlExpression::valueChanged);

    // QML calls connect with the plugin id as text, and the blanks around the key show that this
    // way in goes through the same store.
    QQmlExpression(engine.rootContext(), nullptr, QStringLiteral("plugins.connect('github', ' ghp_view ')")).evaluate();
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(state.evaluate().toString(), QStringLiteral("connecting"));
    f.check->answer(0, account("octo", QStringLiteral("octo-org")));
    QQmlExpression shown(engine.rootContext(), nullptr, QStringLiteral("[plugins.connections.github.label, plugins.connections.github.detail].join('|')"));
    EXPECT_EQ(shown.evaluate().toString(), QStringLiteral("octo|octo-org"));
    EXPECT_FALSE(QJsonDocument::fromVariant(store->connectionsForQML()).toJson().contains("ghp_view"));

    QQmlExpression(engine.rootContext(), nullptr, QStringLiteral("plugins.disconnect('github')")).evaluate();
    // After a disconnect the entry stays in the map with the state "disconnected"; it does not
    // vanish and fall back to "none".
    EXPECT_EQ(state.evaluate().toString(), QStringLiteral("disconnected"));

    // No Gmail reader is set in the options, so this fails at once and gives the view a message to
    // show and then dismiss.
    store->connect(card(PluginID::gmail), QString());
    QQmlExpression message(engine.rootContext(), nullptr, QStringLiteral("plugins.connections.gmail.message"));
    EXPECT_TRUE(message.evaluate().toString().startsWith(QStringLiteral("Gmail isn't configured")));
    QQmlExpression(engine.rootContext(), nullptr, QStringLiteral("plugins.dismissFailure('gmail')")).evaluate();
    EXPECT_EQ(store->connection(QStringLiteral("gmail")), PluginConnection::disconnected());
}

namespace {

using Capture = RecordingAnalyticsBackend::CaptureCall;

// Builds an event with exactly two properties, so a captured event that also carried a key or an
// error message would not match.
Capture event(const char* name, const char* pluginID, const char* method)
{
    return {QString::fromUtf8(name),
            {{QStringLiteral("plugin_id"), AnalyticsValue::string(QString::fromUtf8(pluginID))},
             {QStringLiteral("method"), AnalyticsValue::string(QString::fromUtf8(method))}}};
}

// Every message Qt or the log would print while it lives.
struct LogLines {
    // Qt takes a plain function pointer as its message handler, so the lambda can capture nothing
    // and writes to the static list behind lines(). That list outlives each object and has to be
    // emptied here. The previous handler is kept for the destructor to put back.
    LogLines()
    {
        lines().clear();
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines().append(text); });
    }
    ~LogLines() { qInstallMessageHandler(previous); }
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }
    QtMessageHandler previous;
};

} // namespace

TEST(PluginConnectionStore, EachFinishedAttemptOrCountedRefusalSendsOneUsageEvent)
{
    auto analytics = std::make_shared<RecordingAnalyticsBackend>();
    // Declared before the Fixture and the store, so the recording stays in force until both have
    // been destroyed, and an event sent while the store goes away would still be seen.
    Analytics::OverrideScope scope{analytics};
    Fixture f;
    auto store = f.make();

    store->connect(card(PluginID::fal), QStringLiteral("  ")); // no connector wins over the empty key
    EXPECT_EQ(store->connection(QStringLiteral("fal")), PluginConnection::failed(card(PluginID::fal).name + QStringLiteral(" can't be connected yet.")));
    store->connect(card(PluginID::github), QStringLiteral("\n"));
    // Six plugins are refused here but only three of them are counted: Gmail, YouTube and
    // QuickBooks. Meta Ads, X and Unity have no event in the expected list.
    for (PluginID refused : {PluginID::gmail, PluginID::youtube, PluginID::quickbooks, PluginID::metaads, PluginID::x, PluginID::unity})
        store->connect(card(refused), QString());

    // Two quick attempts: only the second one's result, and one event.
    store->connect(card(PluginID::stripe), QStringLiteral("first"));
    store->connect(card(PluginID::stripe), QStringLiteral("second"));
    // The newer attempt is answered first and sends its event; the older answer that follows
    // changes neither the card nor the count.
    f.check->answer(1, unexpected(PluginConnectionError::rejected(QStringLiteral("Stripe refused the key."))));
    f.check->answer(0, account("first"));
    EXPECT_EQ(store->connection(QStringLiteral("stripe")), PluginConnection::failed(QStringLiteral("Stripe refused the key.")));

    store->connect(card(PluginID::blender), QString());
    f.check->answer(2, unexpected(PluginConnectionError::unreachable(QStringLiteral("Blender isn't running."))));
    EXPECT_EQ(store->connection(QStringLiteral("blender")), PluginConnection::failed(QStringLiteral("Blender isn't running.")));

    store->connectOAuth(card(PluginID::linear));
    f.check->answer(3, account("team"));

    // Cancelled by a disconnect, or answered after the store is gone: no event.
    store->connect(card(PluginID::slack), QStringLiteral("k"));
    // The disconnect ends the attempt without a result, so neither this call nor the late answer
    // sends an event.
    store->disconnect(card(PluginID::slack));
    f.check->answer(4, account("late"));
    EXPECT_EQ(store->connection(QStringLiteral("slack")), PluginConnection::disconnected());
    store->connect(card(PluginID::github), QStringLiteral("k"));
    store.reset();
    f.check->answer(5, account("gone"));

    // The order is that in which the attempts ended. Stripe appears once for its two attempts, and
    // the cancelled Slack attempt and the second GitHub attempt do not appear at all.
    const QList<Capture> expected{
        event("plugin_connect_failed", "fal", "api_key"),
        event("plugin_connect_failed", "github", "api_key"),
        event("plugin_connect_failed", "gmail", "oauth"),
        event("plugin_connect_failed", "youtube", "oauth"),
        event("plugin_connect_failed", "quickbooks", "oauth"),
        event("plugin_connect_failed", "stripe", "api_key"),
        event("plugin_connect_failed", "blender", "local"),
        event("plugin_connect_completed", "linear", "oauth"),
    };
    EXPECT_EQ(analytics->captures(), expected);
}

TEST(PluginConnectionStore, ApolloKeepsItsAttemptUntilItsSettingsAreMigrated)
{
    Fixture f;
    QList<std::function<void()>> migrations;
    auto options = f.options();
    // Keeps the finish callback without calling it, so the test decides how long the migration
    // runs.
    options.apolloMigration = [&](std::function<void()> done) { migrations.append(std::move(done)); };
    const auto store = f.make(options);

    store->connectOAuth(card(PluginID::apollo));
    f.check->answer(0, account("Apollo team"));
    // The card already shows connected while the migration is still open. The state and the
    // running attempt are separate things: the attempt ends only when the migration calls back.
    EXPECT_EQ(store->connection(QStringLiteral("apollo")), PluginConnection::connected(account("Apollo team")));
    ASSERT_EQ(migrations.size(), 1);
    EXPECT_TRUE(store->hasRunningAttempt(QStringLiteral("apollo")));
    migrations[0]();
    EXPECT_FALSE(store->hasRunningAttempt(QStringLiteral("apollo")));

    // A failed sign-in and the other hosted plugins migrate nothing.
    store->connectOAuth(card(PluginID::apollo));
    f.check->answer(1, unexpected(PluginConnectionError::unreachable(QStringLiteral("offline"))));
    store->connectOAuth(card(PluginID::notion));
    f.check->answer(2, account("wiki"));
    // Still the one migration from the first sign-in: the failed Apollo attempt and the successful
    // Notion one added none.
    EXPECT_EQ(migrations.size(), 1);
    EXPECT_FALSE(store->hasRunningAttempt(QStringLiteral("notion")));

    // A newer attempt started during a migration is not ended by the older one's finish.
    store->connectOAuth(card(PluginID::apollo));
    f.check->answer(3, account("Apollo team"));
    // This attempt is left unanswered at index 4, so it is the running one when the older
    // migration finishes.
    store->connectOAuth(card(PluginID::apollo));
    // Finishes the migration of the attempt before. If it ended whatever is running for Apollo,
    // the newer sign-in would lose its attempt while still waiting for its answer.
    migrations[1]();
    EXPECT_TRUE(store->hasRunningAttempt(QStringLiteral("apollo")));
    EXPECT_EQ(store->connection(QStringLiteral("apollo")), PluginConnection::connecting());
}

TEST(PluginConnectionStore, GoogleAdsSignsInWithTheBuildsClientAndNeverShowsItsSecrets)
{
    auto analytics = std::make_shared<RecordingAnalyticsBackend>();
    Analytics::OverrideScope scope{analytics};
    // Installed before the store is built, so messages from its construction are searched as well.
    LogLines log;
    const BundleSettings bundle = BundleSettings::fromJson(R"({"QVOneGoogleAdsClientID": "ads-client.apps",
        "QVOneGoogleAdsClientSecret": "GOCSPX-bundle-secret", "QVOneGoogleAdsDeveloperToken": "dev-token-0042"})");

    Fixture f;
    auto tokens = std::make_shared<FakeGrant>();
    QList<PluginConnectionStore::GoogleAdsClient> clients;
    QList<PluginConnectReply> replies;
    // Takes the place of the Google sign-in: it records the client it was given and keeps the
    // reply, so no browser or network is involved.
    const auto signIn = [&](std::shared_ptr<GoogleAdsGrantReading> given, PluginConnectionStore::GoogleAdsClient client,
                            PluginConnectReply reply) {
        EXPECT_EQ(given, tokens);
        clients.append(client);
        replies.append(std::move(reply));
    };
    auto options = f.options();
    options.googleadsTokens = tokens;
    options.googleadsConnect = PluginConnectionStore::defaultGoogleAdsConnect(tokens, signIn, bundle);
    const auto store = f.make(options);

    // The key is of no use to a plugin that signs in, so the text passed here changes nothing.
    store->connect(card(PluginID::googleads), QStringLiteral("ignored"));
    EXPECT_EQ(store->connection(QStringLiteral("googleads")), PluginConnection::connecting());
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients[0].clientID, QStringLiteral("ads-client.apps"));
    EXPECT_EQ(clients[0].clientSecret, QStringLiteral("GOCSPX-bundle-secret"));
    EXPECT_EQ(clients[0].developerToken, QStringLiteral("dev-token-0042"));
    // The first attempt fails and the second succeeds, so both kinds of usage event are sent and
    // can be searched for the secrets.
    replies[0](unexpected(PluginConnectionError::rejected(QStringLiteral("Google refused the sign-in."))));
    store->connect(card(PluginID::googleads), QString());
    replies[1](account("Ads", QStringLiteral("2 accounts")));
    EXPECT_EQ(store->connection(QStringLiteral("googleads")), PluginConnection::connected(account("Ads", QStringLiteral("2 accounts"))));
    EXPECT_TRUE(storedOnDisk(f).isEmpty()) << "the token store keeps the grant, not the sealed file";

    const QString published = QString::fromUtf8(QJsonDocument::fromVariant(store->connectionsForQML()).toJson());
    // Collects the log, the map for QML and the event properties in one list, so a single loop
    // checks every text for both secrets. A property that is not text adds an empty entry.
    QStringList seen = LogLines::lines();
    seen.append(published);
    for (const auto& c : analytics->captures()) {
        for (const auto& value : c.properties)
            seen.append(value.stringValue() ? *value.stringValue() : QString());
    }
    for (const QString& text : seen) {
        EXPECT_FALSE(text.contains(QLatin1String("GOCSPX-bundle-secret"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(QLatin1String("dev-token-0042"))) << qPrintable(text);
    }
    EXPECT_EQ(analytics->captures(), (QList<Capture>{event("plugin_connect_failed", "googleads", "oauth"),
                                                     event("plugin_connect_completed", "googleads", "oauth")}));

    // Empty bundle texts count as none; without a token store the attempt fails on its own.
    const BundleSettings blank = BundleSettings::fromJson(R"({"QVOneGoogleAdsClientID": "", "QVOneGoogleAdsDeveloperToken": 7})");
    // Calls the function directly, without a store. It is the third sign-in after the two above,
    // so its client is at index 2.
    PluginConnectionStore::defaultGoogleAdsConnect(tokens, signIn, blank)([](auto) {});
    ASSERT_EQ(clients.size(), 3);
    EXPECT_EQ(clients[2].clientID, std::nullopt);
    EXPECT_EQ(clients[2].clientSecret, std::nullopt);
    // The developer token in the blank bundle is a number and not a text, and it comes back unset
    // like the missing secret and the empty client id.
    EXPECT_EQ(clients[2].developerToken, std::nullopt);

    auto bare = f.options();
    bare.googleadsTokens = nullptr;
    const auto unconfigured = f.make(bare);
    QSignalSpy changed(unconfigured.get(), &PluginConnectionStore::connectionsChanged);
    unconfigured->connect(card(PluginID::googleads), QString());
    // Gmail without a reader fails before an attempt begins and publishes once. Google Ads always
    // has a connect function to run, so the attempt starts first and its failure makes a second
    // change.
    EXPECT_EQ(changed.count(), 2) << "connecting, then failed";
    EXPECT_EQ(unconfigured->connection(QStringLiteral("googleads")), PluginConnection::failed(QStringLiteral("Google Ads isn't configured in this build.")));
}

TEST(PluginConnectionStore, GoogleAdsRunsTheGoogleSignInThroughTheAppsBrowserOpener)
{
    const BundleSettings bundle = BundleSettings::fromJson(R"({"QVOneGoogleAdsClientID": "ads-client.apps",
        "QVOneGoogleAdsClientSecret": "GOCSPX-bundle-secret", "QVOneGoogleAdsDeveloperToken": "dev-token-0042"})");
    Fixture f;
    QTemporaryDir grants;
    GoogleAdsTokenStore::Options tokenOptions;
    tokenOptions.directory = QUrl::fromLocalFile(grants.path());
    // A real token store on its own temporary folder. The sign-in needs this type and not merely a
    // grant reader, as the last part of the test shows.
    auto tokens = std::make_shared<GoogleAdsTokenStore>(tokenOptions);
    QList<QUrl> opened;
    QList<QThread*> openedOn;
    // The page is refused, so the sign-in ends at once and nothing waits for a browser.
    PluginConnectionStore::setBrowserOpener([&](const QUrl& url) {
        opened.append(url);
        openedOn.append(QThread::currentThread());
        return false;
    });
    auto options = f.options();
    options.googleadsTokens = tokens;
    // No sign-in function is given, so the default Google sign-in runs instead of a recorded one.
    options.googleadsConnect = PluginConnectionStore::defaultGoogleAdsConnect(tokens, {}, bundle);
    const auto store = f.make(options);

    store->connect(card(PluginID::googleads), QString());
    // The attempt does not end inside connect, so the test has to wait for it before reading the
    // state.
    ASSERT_TRUE(waitFor([&] { return !store->hasRunningAttempt(QStringLiteral("googleads")); }));
    EXPECT_EQ(store->connection(QStringLiteral("googleads")),
              PluginConnection::failed(QStringLiteral("Quorvantel couldn't open the Google Ads sign-in page.")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(openedOn[0], QThread::currentThread()) << "the page is shown from the store's thread";
    const QUrlQuery page(opened[0]);
    EXPECT_EQ(page.queryItemValue(QStringLiteral("client_id")), QStringLiteral("ads-client.apps"));
    // Asks for the fully decoded value, so that percent-encoded characters in the address do not
    // disturb the comparison.
    EXPECT_EQ(page.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("https://www.googleapis.com/auth/adwords"));
    EXPECT_FALSE(opened[0].toString().contains(QLatin1String("GOCSPX"))) << "the secret stays out of the browser";
    // A sign-in that ended before the page opened must leave no grant in the token store.
    EXPECT_EQ(tokens->record(), std::nullopt);

    // A grant reader that is no Google Ads token store has nowhere to keep a grant.
    auto other = f.options();
    other.googleadsTokens = std::make_shared<FakeGrant>();
    other.googleadsConnect = PluginConnectionStore::defaultGoogleAdsConnect(other.googleadsTokens, {}, bundle);
    const auto elsewhere = f.make(other);
    elsewhere->connect(card(PluginID::googleads), QString());
    ASSERT_TRUE(waitFor([&] { return !elsewhere->hasRunningAttempt(QStringLiteral("googleads")); }));
    EXPECT_EQ(elsewhere->connection(QStringLiteral("googleads")),
              PluginConnection::failed(QStringLiteral("Google Ads isn't configured in this build.")));
    // Still only the page of the first store: the second attempt failed before it reached the
    // browser.
    EXPECT_EQ(opened.size(), 1);
    PluginConnectionStore::setBrowserOpener({});
}
