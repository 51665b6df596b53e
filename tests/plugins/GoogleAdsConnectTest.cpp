// Connecting Google Ads: the account label, how the listing reads Google's answers, every
// refusal and failure with stand-in sign-in and listing steps (the earlier grant kept byte
// for byte), a disconnect during the listing, an unwritable folder, and one whole connect
// against a fake Google token endpoint and Google Ads API over HTTPS (test CA), the browser
// played by a real GET of the redirect.
#include "plugins/FakeContinuousSleep.h"
#include "plugins/PluginSealedFixtures.h"
#include "plugins/RedirectingBrowser.h"
#include "plugins/vendors/GoogleAdsConnect.h"
#include "plugins/vendors/GoogleAdsTokenStore.h"
#include "support/EventLoopWait.h"
#include "support/ExpectedEquality.h"
#include "support/StderrCapture.h"
#include "support/TestHTTPSHost.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>

using namespace qv;
using namespace qv::test;

namespace {

// One fixed instant feeds both the store's clock and the request's clock, so expiry and connection
// times can be compared exactly instead of within a tolerance. The new grant, for example, expires
// 3599 seconds later, at 09:29:59 UTC.
const QDateTime kNow(QDate(2026, 12, 18), QTime(8, 30), Qt::UTC);
const QString kNotConfigured = QStringLiteral("Google Ads isn't configured in this build.");
const QString kNoDeveloperToken = QStringLiteral("Google Ads needs a developer token from your manager account's API Center.");
const QString kNoAccounts = QStringLiteral(
    "That Google account can't reach any Google Ads accounts. Sign in with the account that manages your campaigns.");
using Outcome = Expected<PluginAccount, GoogleAdsConnectFailure>;
using Listing = Expected<QStringList, GoogleAdsConnectFailure>;

// Both tokens and the expiry differ from those in earlierGrant(), so a record that was replaced,
// or mixed from the two grants, can't compare equal to the earlier one.
GoogleOAuthGrant newGrant()
{
    return {QStringLiteral("ya29.new-access"), QStringLiteral("1//new-refresh"), kNow.addSecs(3599),
            QStringLiteral("https://www.googleapis.com/auth/adwords")};
}

// The expiry lies 20 minutes after kNow, so this grant is still current by the test clock. A
// connect that replaces it is not merely cleaning up an expired one.
GoogleAdsGrantRecord earlierGrant()
{
    GoogleAdsGrantRecord record;
    record.refreshToken = QStringLiteral("1//earlier-refresh");
    record.accessToken = QStringLiteral("ya29.earlier");
    record.expiresAt = kNow.addSecs(1200);
    record.label = QStringLiteral("Google Ads 111-222-3333");
    record.detail = QStringLiteral("111-222-3333");
    record.customerIDs = {QStringLiteral("1112223333")};
    record.connectedAt = kNow.addDays(-9);
    return record;
}

PluginAccount account(const char* label, const char* detail) { return {QString::fromUtf8(label), QString::fromUtf8(detail)}; }

// Turns the outcome round for assertions: a failure gives a filled optional, which is truthy, and
// a success gives nullopt. ASSERT_TRUE(failureOf(outcome)) therefore stops the test before error()
// is read on a connected outcome.
std::optional<GoogleAdsConnectFailure> failureOf(const Outcome& outcome)
{
    if (outcome)
        return std::nullopt;
    return outcome.error();
}

bool sameFailure(const GoogleAdsConnectFailure& a, const GoogleAdsConnectFailure& b)
{
    // The index comparison has to come first: once both hold the same alternative, std::get on b
    // can't throw. Connection errors must also be equal as values; the other alternatives are
    // matched by kind and described text.
    return a.index() == b.index() && describe(a) == describe(b)
        && (!std::holds_alternative<PluginConnectionError>(a) || std::get<PluginConnectionError>(a) == std::get<PluginConnectionError>(b));
}

struct Harness {
    QTemporaryDir folder;
    // Handed to connectGoogleAds as the context of the answer. It is created on the test's thread,
    // which is where the answer is expected to arrive.
    QObject context;
    std::shared_ptr<GoogleAdsTokenStore> tokens;
    std::optional<QString> clientID = QStringLiteral("ads-client.apps.example.test");
    std::optional<QString> clientSecret = QStringLiteral("GOCSPX-client-secret");
    std::optional<QString> developerToken = QStringLiteral("dev-token-0042");

    // The stand-in steps and what they saw.
    Expected<GoogleOAuthGrant, GoogleOAuthFailure> signInAnswer = newGrant();
    // Two accounts by default, so a test that changes nothing gets a connect that succeeds.
    Listing listingAnswer = QStringList{QStringLiteral("1234567890"), QStringLiteral("2223334444")};
    // These hooks run inside a step, before it answers, so whatever they do to the store happens
    // while the connect is still under way.
    std::function<void()> duringSignIn;
    std::function<void()> duringListing;
    // The counters are atomic because the steps run on another thread than the test that reads
    // them. The plain fields below are written by the steps and read once connect() has returned.
    std::atomic<int> signIns{0};
    std::atomic<int> listings{0};
    QList<std::pair<QString, std::optional<QString>>> signInClients;
    QString listedWithAccess;
    QString listedWithDeveloper;
    std::optional<QString> listedWithLogin;
    QThread* stepThread = nullptr;
    QThread* answerThread = nullptr;

    Harness() { reopen(); }

    // Every call describes the same folder, so two stores built from it share one data file. The
    // developer token here is fixed and separate from the field that goes into the request, which
    // lets a test tell which of the two was used.
    GoogleAdsTokenStore::Options options() const
    {
        GoogleAdsTokenStore::Options o;
        o.directory = QUrl::fromLocalFile(folder.path());
        o.developerToken = [] { return std::optional<QString>(QStringLiteral("dev-token-0042")); };
        o.clock = [] { return kNow; };
        return o;
    }
    void reopen() { tokens = std::make_shared<GoogleAdsTokenStore>(options()); }
    // Opens a second store on the folder, so the answer comes from the saved file and not from
    // what the long-lived store holds in memory.
    std::optional<GoogleAdsGrantRecord> onDisk() const { return GoogleAdsTokenStore(options()).record(); }
    QString dataFile() const { return folder.filePath(QStringLiteral("googleads_oauth.enc")); }

    GoogleAdsConnectSteps steps()
    {
        // Counts the call and records its client before running the hook, then answers at once
        // with whatever signInAnswer holds at that moment. A hook could therefore still change the
        // answer.
        return {[this](const QString& id, const std::optional<QString>& secret, QObject*, GoogleOAuth::Done<GoogleOAuthGrant> done) {
                    ++signIns;
                    signInClients.append({id, secret});
                    stepThread = QThread::currentThread();
                    if (duringSignIn)
                        duringSignIn();
                    done(signInAnswer);
                },
                [this](std::shared_ptr<GoogleAdsAccessTokenProviding> source, QObject*, GoogleAdsConnectDone<QStringList> done) {
                    ++listings;
                    // Asks the source for its token just as a real listing would, which shows
                    // which grant the connect lists with. A refused token is recorded as an empty
                    // string and so fails a comparison with the expected access token.
                    source->accessToken([this](Expected<QString, PluginGatewayError> token) { listedWithAccess = token.value_or(QString()); });
                    listedWithDeveloper = source->developerToken().value_or(QString());
                    listedWithLogin = source->loginCustomerID();
                    if (duringListing)
                        duringListing();
                    done(listingAnswer);
                }};
    }

    Outcome connect(GoogleAdsConnectSteps given = {})
    {
        GoogleAdsConnectRequest request;
        request.tokens = tokens;
        request.clientID = clientID;
        request.clientSecret = clientSecret;
        request.developerToken = developerToken;
        request.steps = given.signIn ? std::move(given) : steps();
        request.clock = [] { return kNow; };
        std::optional<Outcome> outcome;
        // The callback refers to locals of this function, so the function must not return before
        // the answer is in. A second answer would find outcome already filled and fail the
        // expectation.
        connectGoogleAds(std::move(request), &context, [&](Outcome result) {
            EXPECT_FALSE(outcome.has_value()) << "answered twice";
            answerThread = QThread::currentThread();
            outcome = std::move(result);
        });
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }));
        // If the wait ended without an answer, callers get an ordinary rejection reading "no
        // answer". Their own checks then fail with a readable text instead of reading an empty
        // optional.
        return outcome.value_or(Outcome(unexpected(GoogleAdsConnectFailure(PluginConnectionError::rejected(QStringLiteral("no answer"))))));
    }
};

} // namespace

TEST(GoogleAdsConnect, AccountLabelShowsTheFirstTwoIdsAndCountsTheRest)
{
    struct Case {
        QStringList ids;
        const char* label;
        const char* detail;
    };
    // Only ten-digit ids are split 3-3-4; nine or twelve digits stay as they are. One id is named
    // in the label, several are counted. With five ids the detail shows two and adds 5 - 2 = 3 as
    // "+3 more", while exactly two ids get no suffix.
    const Case cases[] = {
        {{"1234567890"}, "Google Ads 123-456-7890", "123-456-7890"},
        {{"123456789"}, "Google Ads 123456789", "123456789"},
        {{"123456789012"}, "Google Ads 123456789012", "123456789012"},
        {{"1234567890", "98765"}, "2 Google Ads accounts", "123-456-7890, 98765"},
        {{"1234567890", "2223334444", "3", "4444444444", "5"}, "5 Google Ads accounts", "123-456-7890, 222-333-4444 +3 more"},
    };
    for (const Case& c : cases) {
        const auto [label, detail] = googleAdsAccountLabel(c.ids);
        EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.ids.join(',').toStdString();
        EXPECT_EQ(detail, QString::fromUtf8(c.detail)) << c.ids.join(',').toStdString();
    }
}

TEST(GoogleAdsConnect, ListingReadsTheStatusThenAnObjectBody)
{
    // A malformed body is a gateway error, whereas a refusal by status is a connection error.
    // These are different alternatives of the failure type, so sameFailure keeps them apart
    // whatever their text.
    const GoogleAdsConnectFailure malformed = PluginGatewayError::unavailable(QStringLiteral("Google Ads returned a malformed payload."));
    struct Case {
        int status;
        const char* body;
        Listing expected;
    };
    // In the first row the prefix and dashes are removed, " 55 " is trimmed and accepted without a
    // prefix, and the number 7, "abc" and the empty id are dropped, leaving three ids. An empty
    // body or a resourceNames that is no array reads as no accounts, not as an error. The 401 row
    // with body "[1]" reports the status, not a malformed payload, because the status is judged
    // first.
    const Case cases[] = {
        {200, R"({"resourceNames": ["customers/1234567890", "customers/222-333-4444", 7, "customers/abc", "customers/", " 55 "]})",
         QStringList{"1234567890", "2223334444", "55"}},
        {201, R"({"resourceNames": ["customers/9"]})", QStringList{"9"}},
        {200, R"({"resourceNames": []})", QStringList{}},
        {200, R"({"resourceNames": "customers/1"})", QStringList{}},
        {200, "", QStringList{}},
        {200, "[]", unexpected(malformed)},
        {200, "\"customers/1\"", unexpected(malformed)},
        {200, "<html>", unexpected(malformed)},
        {403, R"({"error": {"code": 403, "message": "The caller does not have permission", "status": "PERMISSION_DENIED"}})",
         unexpected(GoogleAdsConnectFailure(PluginConnectionError::rejected(QStringLiteral("Google Ads: The caller does not have permission"))))},
        {500, "", unexpected(GoogleAdsConnectFailure(PluginConnectionError::rejected(
                      QStringLiteral("Google Ads returned HTTP 500 while listing your accounts."))))},
        {401, "[1]", unexpected(GoogleAdsConnectFailure(PluginConnectionError::rejected(
                         QStringLiteral("Google Ads returned HTTP 401 while listing your accounts."))))},
    };
    for (const Case& c : cases) {
        const Listing read = readAccessibleCustomers(c.status, c.body);
        // This has to be an ASSERT: the lines below read either the value or the error from both
        // sides, which is valid only when both are of the same sort.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.status << " " << c.body;
        if (read)
            EXPECT_EQ(*read, *c.expected) << c.body;
        else
            EXPECT_TRUE(sameFailure(read.error(), c.expected.error())) << c.body << ": " << describe(read.error()).toStdString();
    }
}

TEST(GoogleAdsConnect, EveryFailureLeavesTheEarlierGrantByteForByte)
{
    // Names the last step a case may reach, which fixes the expected call counts for sign-in and
    // listing: 0 and 0, 1 and 0, or 1 and 1.
    enum class Stop { beforeSignIn, atSignIn, atListing };
    struct Case {
        const char* name;
        std::function<void(Harness&)> setUp;
        GoogleAdsConnectFailure expected;
        Stop stop;
    };
    // The same failure is injected once as the sign-in's answer and once as the listing's, and
    // must come out of the connect unchanged both times.
    const GoogleAdsConnectFailure transport = PluginGatewayError::unavailable(QStringLiteral("Google Ads request timed out."));
    const Case cases[] = {
        {"no client id", [](Harness& h) { h.clientID.reset(); }, PluginConnectionError::rejected(kNotConfigured), Stop::beforeSignIn},
        {"empty client id", [](Harness& h) { h.clientID = QString(); }, PluginConnectionError::rejected(kNotConfigured), Stop::beforeSignIn},
        {"no developer token", [](Harness& h) { h.developerToken.reset(); }, PluginConnectionError::rejected(kNoDeveloperToken),
         Stop::beforeSignIn},
        {"empty developer token", [](Harness& h) { h.developerToken = QString(); }, PluginConnectionError::rejected(kNoDeveloperToken),
         Stop::beforeSignIn},
        {"sign-in timed out",
         [](Harness& h) {
             // The sign-in reports this in its own error type. The connect is expected to hand it
             // on as a PluginConnectionError with the same text.
             h.signInAnswer = unexpected(GoogleOAuthFailure(
                 GoogleOAuthError::rejected(QStringLiteral("Google Ads sign-in timed out. Try connecting again."))));
         },
         PluginConnectionError::rejected(QStringLiteral("Google Ads sign-in timed out. Try connecting again.")), Stop::atSignIn},
        {"sign-in exchange failed in transport",
         [transport](Harness& h) { h.signInAnswer = unexpected(GoogleOAuthFailure(std::get<PluginGatewayError>(transport))); }, transport,
         Stop::atSignIn},
        {"sign-in without randomness",
         [](Harness& h) { h.signInAnswer = unexpected(GoogleOAuthFailure(CredentialStoreError::random(-1))); },
         CredentialStoreError::random(-1), Stop::atSignIn},
        {"listing refused with Google's words",
         [](Harness& h) {
             h.listingAnswer = unexpected(GoogleAdsConnectFailure(PluginConnectionError::rejected(QStringLiteral("Google Ads: denied"))));
         },
         PluginConnectionError::rejected(QStringLiteral("Google Ads: denied")), Stop::atListing},
        {"listing failed in transport", [transport](Harness& h) { h.listingAnswer = unexpected(transport); }, transport, Stop::atListing},
        {"listing found no account", [](Harness& h) { h.listingAnswer = QStringList(); }, PluginConnectionError::rejected(kNoAccounts),
         Stop::atListing},
    };
    // Each case runs in a fresh harness, first with an empty folder and then over a saved grant.
    // Without an earlier grant bytes stays empty, so the last check also demands that a failed
    // first connect leaves no data behind.
    for (const bool earlier : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (earlier ? " over an earlier grant" : ""));
            Harness h;
            QByteArray bytes;
            if (earlier) {
                ASSERT_TRUE(h.tokens->saveRecord(earlierGrant()));
                bytes = readAll(h.dataFile());
            }
            c.setUp(h);
            // Runs only in the cases that reach the listing. There the sign-in has already
            // delivered a new grant, and the store must not show it yet.
            h.duringListing = [&h, earlier] {
                EXPECT_EQ(h.tokens->record(), earlier ? std::optional(earlierGrant()) : std::nullopt) << "touched before the listing ended";
            };
            const Outcome outcome = h.connect();
            ASSERT_TRUE(failureOf(outcome)) << "connected";
            EXPECT_TRUE(sameFailure(outcome.error(), c.expected)) << describe(outcome.error()).toStdString();
            EXPECT_EQ(h.signIns, c.stop == Stop::beforeSignIn ? 0 : 1) << "the browser opens only for a configured build";
            EXPECT_EQ(h.listings, c.stop == Stop::atListing ? 1 : 0);
            EXPECT_EQ(h.tokens->record(), earlier ? std::optional(earlierGrant()) : std::nullopt);
            EXPECT_EQ(h.onDisk(), earlier ? std::optional(earlierGrant()) : std::nullopt);
            // A file rewritten with an equal record would pass the two record checks above, so the
            // raw bytes are compared as well.
            EXPECT_EQ(readAll(h.dataFile()), bytes);
        }
    }
}

TEST(GoogleAdsConnect, ListsWithTheNewGrantAndAdoptsItLabelledOnItsOwnThread)
{
    Harness h;
    ASSERT_TRUE(h.tokens->saveRecord(earlierGrant()));
    h.listingAnswer = QStringList{QStringLiteral("1234567890"), QStringLiteral("2223334444"), QStringLiteral("77")};
    // The earlier grant must still be in the store at this point, although the listing is already
    // using the new access token. The swap may happen only after the accounts are known.
    h.duringListing = [&h] { EXPECT_EQ(h.tokens->record(), earlierGrant()); };

    const Outcome outcome = h.connect();
    ASSERT_TRUE(outcome) << describe(outcome.error()).toStdString();
    EXPECT_EQ(*outcome, account("3 Google Ads accounts", "123-456-7890, 222-333-4444 +1 more"));
    EXPECT_EQ(h.signInClients, (QList<std::pair<QString, std::optional<QString>>>{
                                   {QStringLiteral("ads-client.apps.example.test"), QStringLiteral("GOCSPX-client-secret")}}));
    EXPECT_EQ(h.listedWithAccess, QStringLiteral("ya29.new-access"));
    EXPECT_EQ(h.listedWithDeveloper, QStringLiteral("dev-token-0042"));
    // The new grant has no manager account to log in through, so the listing's source must offer
    // none.
    EXPECT_EQ(h.listedWithLogin, std::nullopt);
    EXPECT_NE(h.stepThread, QThread::currentThread()) << "the connect runs off the calling thread";
    EXPECT_EQ(h.answerThread, QThread::currentThread());

    // Every expected field is spelled out, and the record is checked both in memory and in the
    // file. Label and detail follow from the three listed ids: two are shown and one is counted as
    // "+1 more".
    GoogleAdsGrantRecord expected;
    expected.schemaVersion = 1;
    expected.refreshToken = QStringLiteral("1//new-refresh");
    expected.accessToken = QStringLiteral("ya29.new-access");
    expected.expiresAt = kNow.addSecs(3599);
    expected.label = QStringLiteral("3 Google Ads accounts");
    expected.detail = QStringLiteral("123-456-7890, 222-333-4444 +1 more");
    expected.customerIDs = {QStringLiteral("1234567890"), QStringLiteral("2223334444"), QStringLiteral("77")};
    expected.connectedAt = kNow;
    EXPECT_EQ(h.tokens->record(), expected);
    EXPECT_EQ(h.onDisk(), expected);
    // Only the owner may read or write the file that holds the tokens.
    EXPECT_EQ(modeOf(h.dataFile()), mode_t(0600));

    // Without a secret the sign-in is asked without one.
    h.duringListing = nullptr;
    // The second connect reuses this harness, so the store now holds the new grant. That is why
    // the hook expecting the earlier one is removed first, and why signInClients is emptied to
    // count this sign-in alone.
    h.clientSecret.reset();
    h.signInClients.clear();
    ASSERT_TRUE(h.connect());
    ASSERT_EQ(h.signInClients.size(), 1);
    EXPECT_EQ(h.signInClients[0].second, std::nullopt);
}

TEST(GoogleAdsConnect, DisconnectWhileConnectingStillAnswersButStoresNothing)
{
    // All four combinations of when the disconnect comes and whether a grant was stored before.
    for (const auto& [inSignIn, earlier] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
        SCOPED_TRACE(std::string(inSignIn ? "during the sign-in" : "during the listing") + (earlier ? " over an earlier grant" : ""));
        Harness h;
        if (earlier)
            ASSERT_TRUE(h.tokens->saveRecord(earlierGrant()));
        h.listingAnswer = QStringList{QStringLiteral("1234567890")};
        (inSignIn ? h.duringSignIn : h.duringListing) = [&h] { (void)h.tokens->clear(); };
        // The sign-in and the listing both succeeded, so the caller still gets the account. What
        // the disconnect prevents is the storing: adopting the grant now would bring back a file
        // the user had just removed.
        const Outcome outcome = h.connect();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, account("Google Ads 123-456-7890", "123-456-7890"));
        EXPECT_EQ(h.tokens->record(), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(h.dataFile()));

        // The next connect is not held back by that disconnect.
        h.duringSignIn = nullptr;
        h.duringListing = nullptr;
        ASSERT_TRUE(h.connect());
        EXPECT_EQ(h.onDisk().value_or(GoogleAdsGrantRecord()).refreshToken, QStringLiteral("1//new-refresh"));
    }
}

TEST(GoogleAdsConnect, AConnectThatANewerOneReplacedNeverAdoptsItsGrant)
{
    for (const bool inSignIn : {false, true}) {
        SCOPED_TRACE(inSignIn ? "replaced during the sign-in" : "replaced during the listing");
        Harness h;
        ASSERT_TRUE(h.tokens->saveRecord(earlierGrant()));
        h.listingAnswer = QStringList{QStringLiteral("1234567890")};
        // A newer connect begins while this one is still out; it is the one that counts.
        quint64 newer = 0;
        (inSignIn ? h.duringSignIn : h.duringListing) = [&h, &newer] { newer = h.tokens->beginConnect(); };
        // The replaced connect still answers with success; only its right to store is gone. The
        // store must therefore keep the earlier grant both in memory and on disk.
        ASSERT_TRUE(h.connect());
        EXPECT_EQ(h.tokens->record(), earlierGrant()) << "the replaced connect took over the grant";
        EXPECT_EQ(h.onDisk(), earlierGrant());

        // The newer connect's own grant is adopted.
        GoogleAdsGrantRecord fresh = earlierGrant();
        fresh.refreshToken = QStringLiteral("1//newest");
        // The number returned by beginConnect() is what entitles a connect to store its grant. The
        // result has two layers, and both are checked: first that the call didn't fail, then that
        // the record was really adopted.
        const auto adopted = h.tokens->adoptRecord(fresh, newer);
        ASSERT_TRUE(adopted && *adopted);
        EXPECT_EQ(h.onDisk().value_or(GoogleAdsGrantRecord()).refreshToken, QStringLiteral("1//newest"));
    }
}

TEST(GoogleAdsConnect, AnUnsavedGrantIsRefusedAndTheEarlierOneStays)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier grant" : "first connect");
        Harness h;
        QByteArray bytes;
        if (earlier) {
            ASSERT_TRUE(h.tokens->saveRecord(earlierGrant()));
            // Read while the folder is still writable, as the reference for the comparison after
            // the failed save.
            bytes = readAll(h.dataFile());
        }
        std::optional<Outcome> outcome;
        // Root isn't held back by folder permissions, so the save would succeed and prove nothing.
        // When those rights can't be dropped the body counts as not run and the test is skipped.
        const bool ran = withUnwritableFolder(h.folder.path(), [&] { outcome = h.connect(); });
        if (!ran)
            GTEST_SKIP() << "root rights could not be dropped";
        ASSERT_TRUE(outcome && failureOf(*outcome)) << "an unsaved grant was reported as connected";
        const auto* refusal = std::get_if<PluginConnectionError>(&outcome->error());
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind(), PluginConnectionError::Kind::rejected);
        const QString text = refusal->description();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Couldn't save the Google Ads sign-in: "))) << text.toStdString();
        // The compared length is that of the fixed words plus the closing full stop, so anything
        // longer must contain a reason in between. The next check makes sure a reason that already
        // ends in a full stop doesn't get a second one.
        EXPECT_GT(text.size(), QStringLiteral("Couldn't save the Google Ads sign-in: .").size()) << "the reason is missing";
        EXPECT_TRUE(text.endsWith(u'.') && !text.endsWith(QStringLiteral(".."))) << text.toStdString();
        EXPECT_EQ(h.tokens->record(), earlier ? std::optional(earlierGrant()) : std::nullopt) << "the new grant stayed in memory";
        EXPECT_EQ(readAll(h.dataFile()), bytes);
        // A new store on the same folder shows what a restart would find: the earlier grant, or
        // none after a failed first connect.
        h.reopen();
        EXPECT_EQ(h.tokens->record(), earlier ? std::optional(earlierGrant()) : std::nullopt);
    }
}

TEST(GoogleAdsConnect, FullConnectOverGoogleSignInAndTheAdsAPI)
{
    HTTPSHost google;
    QList<QUrlQuery> forms;
    QList<QByteArray> listingHeads;
    QList<QString> listingPaths;
    // The handler captures this answer by reference, so changing its body later alters what the
    // next listing receives without touching the server.
    HTTPSHost::Answer listing{200, "Content-Type: application/json\r\n",
                              R"({"resourceNames": ["customers/1234567890", "customers/2223334444"]})"};
    google.handler = [&](const QByteArray& method, const QString& path, const QByteArray& head, const QByteArray& body) {
        if (method == "POST" && path == "/token") {
            forms.append(QUrlQuery(QString::fromUtf8(body)));
            return HTTPSHost::Answer{200, "Content-Type: application/json\r\n",
                                     R"({"access_token":"ya29.SECRET-ACCESS","refresh_token":"1//SECRET-REFRESH","expires_in":3599})"};
        }
        // Whatever isn't the token request is recorded and answered as a listing. A stray request
        // would thus show up in listingPaths, which is compared in full further down.
        listingPaths.append(QString::fromLatin1(method) + u' ' + path);
        listingHeads.append(head);
        return listing;
    };
    Harness h;
    // The client secret, the developer token and both tokens sent by the fake endpoint contain the
    // word SECRET, so the log and the stored file can be searched for leaks. The developer token
    // also differs from the one in the store's options, so the request header reveals which was
    // sent.
    h.clientSecret = QStringLiteral("GOCSPX-SECRET-CLIENT");
    h.developerToken = QStringLiteral("SECRET-DEVELOPER");
    ASSERT_TRUE(h.tokens->saveRecord(earlierGrant()));

    RedirectingBrowser browser;
    FakeContinuousSleep sleep;
    PinnedHttpConfiguration trusting;
    // The fake host's certificate comes from the test CA, which has to be trusted explicitly. The
    // sign-in and the listing use separate transports, and both are given this configuration.
    trusting.extraCACertificates = {TestTLS::shared().ca};
    GoogleOAuth::SignIn base;
    base.transport = std::make_shared<PinnedHttpClient>(trusting);
    // The connect works off the calling thread, so the opener is tied to the thread of h.context,
    // where the test's browser lives.
    base.openBrowser = openerOnThreadOf(&h.context, browser.opener());
    base.settings = {QStringLiteral("https://accounts.example.test/o/oauth2/v2/auth"), google.origin() + QStringLiteral("/token"),
                     QStringLiteral("https://myaccount.example.test/permissions")};
    base.sleep = sleep.sleep();
    base.clock = [] { return kNow; };
    const GoogleAdsAPI api = GoogleAdsAPI::fromAuthority(QStringLiteral("127.0.0.1:%1").arg(google.port()));
    const GoogleAdsConnectSteps real{googleAdsSignInStep(base, QStringLiteral("https://www.googleapis.com/auth/adwords")),
                                     listAccessibleCustomers(api, std::make_shared<PinnedPluginTransport>(api.policy, trusting))};

    QTemporaryDir logFolder;
    // Debug output is switched on for every category so that the search for secrets covers the
    // most talkative log. The capture is finished and the filter reset before the first assertion,
    // so a failing ASSERT can't leave either in place for later tests.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    StderrCapture capture(logFolder.filePath(QStringLiteral("log.txt")));
    const Outcome connected = h.connect(real);
    // A listing whose 200 is not an object fails, and the grant just adopted stays.
    listing.body = R"(["customers/1"])";
    const Outcome malformed = h.connect(real);
    const QByteArray log = capture.finish();
    QLoggingCategory::setFilterRules(QString());

    ASSERT_TRUE(connected) << describe(connected.error()).toStdString();
    EXPECT_EQ(*connected, account("2 Google Ads accounts", "123-456-7890, 222-333-4444"));
    ASSERT_EQ(browser.opened.size(), 2);
    // The scope is itself a URL and travels percent-encoded inside the query, so it has to be
    // fully decoded before it is compared.
    EXPECT_EQ(QUrlQuery(browser.opened[0]).queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
              QStringLiteral("https://www.googleapis.com/auth/adwords"));
    EXPECT_EQ(QUrlQuery(browser.opened[0]).queryItemValue(QStringLiteral("client_id")), QStringLiteral("ads-client.apps.example.test"));
    ASSERT_EQ(forms.size(), 2);
    EXPECT_EQ(forms[0].queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    EXPECT_EQ(forms[0].queryItemValue(QStringLiteral("client_secret")), QStringLiteral("GOCSPX-SECRET-CLIENT"));
    ASSERT_EQ(listingPaths, (QList<QString>{"GET /v25/customers:listAccessibleCustomers", "GET /v25/customers:listAccessibleCustomers"}));
    // HTTP header names ignore case, so the whole head is lowered before searching. That lowers
    // the values too, which is why the expected token reads ya29.secret-access.
    const QByteArray head = listingHeads[0].toLower();
    EXPECT_TRUE(head.contains("authorization: bearer ya29.secret-access")) << head.constData();
    EXPECT_TRUE(head.contains("developer-token: secret-developer"));
    EXPECT_TRUE(head.contains("accept: application/json"));
    EXPECT_FALSE(head.contains("login-customer-id")) << "the earlier grant's manager is not the new grant's";

    ASSERT_FALSE(malformed);
    EXPECT_TRUE(sameFailure(malformed.error(), PluginGatewayError::unavailable(QStringLiteral("Google Ads returned a malformed payload."))));
    // The second connect ended at its listing and so adopted nothing. The file must still hold the
    // first connect's record, with the label and ids of its two customers.
    const auto stored = h.onDisk();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->refreshToken, QStringLiteral("1//SECRET-REFRESH"));
    EXPECT_EQ(stored->label, QStringLiteral("2 Google Ads accounts"));
    EXPECT_EQ(stored->customerIDs, (QStringList{"1234567890", "2223334444"}));
    EXPECT_EQ(modeOf(h.dataFile()), mode_t(0600));
    for (const char* secret : {"SECRET-ACCESS", "SECRET-REFRESH", "SECRET-CLIENT", "SECRET-DEVELOPER"})
        EXPECT_FALSE(log.contains(secret)) << secret << "\n" << log.constData();
    EXPECT_FALSE(readAll(h.dataFile()).contains("SECRET")) << "the grant is sealed";
}
