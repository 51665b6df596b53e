// The Google grant: reading the browser's callback, the form body, the expiry rule and the
// authorize page's query, then the token endpoint's answers and whole sign-ins against a
// fake token endpoint over HTTPS (test CA), the browser played by a real GET of the redirect.
#include "support/ExpectedEquality.h"
#include "plugins/FakeContinuousSleep.h"
#include "plugins/GoogleOAuth.h"
#include "plugins/RedirectingBrowser.h"
#include "support/EventLoopWait.h"
#include "support/TestHTTPSHost.h"

#include "mcp/MCPOAuth.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

const QString kName = QStringLiteral("Google Ads");
// A fixed time, handed to each sign-in as its clock, lets the tests compare expiry times exactly
// instead of within a tolerance.
const QDateTime kNow(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);

GoogleOAuthError rejected(const char* message) { return GoogleOAuthError::rejected(QString::fromUtf8(message)); }

// Passing a null host leaves the token endpoint empty, which suits tests that only build the
// authorize URL. The pointer is read during the call and not kept. The authorize and permissions
// addresses are fixed text, so expected URLs and error messages can be written out in full.
GoogleOAuthSettings settingsFor(const HTTPSHost* host)
{
    return {QStringLiteral("https://accounts.example.test/o/oauth2/v2/auth"),
            host ? host->origin() + QStringLiteral("/token") : QString(),
            QStringLiteral("https://myaccount.example.test/permissions")};
}

// The token host answers with a certificate from the test CA, so the client needs that CA as an
// extra root. Each call builds its own client, so no two sign-ins share one.
std::shared_ptr<PinnedHttpClient> trustingTestCA()
{
    PinnedHttpConfiguration configuration;
    configuration.extraCACertificates = {TestTLS::shared().ca};
    return std::make_shared<PinnedHttpClient>(configuration);
}

HTTPSHost::Answer jsonAnswer(int status, const QByteArray& body) { return {status, "Content-Type: application/json\r\n", body}; }

// One complete sign-in with its own host, clock, browser and result. The host handler and the
// result callback both capture this object's address, so it must stay where it was built, neither
// copied nor moved, for as long as the sign-in can still answer. Change the browser, the token
// answer or the request before calling start(), then read the result through wait().
struct SignInRun {
    HTTPSHost host;
    FakeContinuousSleep clock;
    RedirectingBrowser browser;
    QObject context;
    QList<QByteArray> tokenBodies;
    QList<QByteArray> tokenHeads;
    // The default answer grants only the first of the two scopes that signIn() requests. That
    // makes it visible whether a grant's scope came from the answer or from the request.
    HTTPSHost::Answer tokenAnswer = jsonAnswer(
        200, R"({"access_token":"ya29.a","refresh_token":"1//r","expires_in":3599,"scope":"https://www.googleapis.com/auth/adwords"})");
    // Stays empty until the callback delivers a result, which is how wait() and the timeout test
    // tell a pending sign-in from a finished one.
    std::optional<Expected<GoogleOAuthGrant, GoogleOAuthFailure>> outcome;

    SignInRun()
    {
        // Requests for other paths get a 404 and are not recorded, so the size of tokenBodies is
        // exactly the number of token requests.
        host.handler = [this](const QByteArray&, const QString& path, const QByteArray& head, const QByteArray& body) {
            if (path != "/token")
                return HTTPSHost::Answer{404, {}, {}};
            tokenHeads.append(head);
            tokenBodies.append(body);
            // The member is read when the request arrives, not when the handler is installed, so a
            // test can still replace the answer after construction.
            return tokenAnswer;
        };
    }

    // Builds a request wired to this run's fakes. The secret has three forms: a text by default,
    // an empty string, or no value at all. The order of the scopes matters, because both the
    // authorize page's query and a grant without a scope of its own repeat it.
    GoogleOAuth::SignIn signIn(std::optional<QString> secret = QStringLiteral("s3cret"))
    {
        GoogleOAuth::SignIn signIn;
        signIn.clientID = QStringLiteral("123.apps.example.test");
        signIn.clientSecret = std::move(secret);
        signIn.scopes = {QStringLiteral("https://www.googleapis.com/auth/adwords"), QStringLiteral("openid")};
        signIn.displayName = kName;
        signIn.transport = trustingTestCA();
        signIn.openBrowser = browser.opener();
        signIn.settings = settingsFor(&host);
        // The sleep comes from the fake clock, so a timeout elapses when a test fires it rather
        // than after real minutes.
        signIn.sleep = clock.sleep();
        signIn.clock = [] { return kNow; };
        return signIn;
    }

    void start(GoogleOAuth::SignIn request)
    {
        GoogleOAuth::authorize(std::move(request), &context, [this](Expected<GoogleOAuthGrant, GoogleOAuthFailure> result) {
            // The sign-in must answer exactly once. A second answer is reported here and then
            // replaces the first, so the checks that follow would see the later one.
            EXPECT_FALSE(outcome.has_value()) << "answered twice";
            outcome = std::move(result);
        });
    }

    // Runs until the callback has stored a result, for at most ten real seconds. With no answer it
    // stores a substitute error, so the return never dereferences an empty optional and the
    // caller's own comparison still runs. The reference points into this object and is valid only
    // while the run exists.
    const Expected<GoogleOAuthGrant, GoogleOAuthFailure>& wait()
    {
        EXPECT_TRUE(waitFor([this] { return outcome.has_value(); }, 10'000));
        if (!outcome)
            outcome.emplace(unexpected(GoogleOAuthFailure(rejected("never answered"))));
        return *outcome;
    }
};

// Narrows a result to the Google error it holds. Both a success and a failure of another type give
// nullopt, but the second also records a test failure with its description, so the two can be told
// apart in the output.
std::optional<GoogleOAuthError> ownError(const Expected<GoogleOAuthGrant, GoogleOAuthFailure>& result)
{
    if (result)
        return std::nullopt;
    if (const auto* error = std::get_if<GoogleOAuthError>(&result.error()))
        return *error;
    ADD_FAILURE() << "not a Google error: " << describe(result.error()).toStdString();
    return std::nullopt;
}

} // namespace

// Pins the order of the checks. A callback with error=access_denied and state=wrong reports the
// decline, not the mismatch, so the error is looked at before the state. A missing or wrong state
// is refused before the code is considered, and only a matching state can lead to the message
// about a missing code.
TEST(GoogleOAuth, CallbackIsCheckedErrorFirstThenStateThenCode)
{
    struct Case {
        const char* callback;
        Expected<QString, GoogleOAuthError> expected;
    };
    // An error parameter that is empty or has no value counts as absent. Where state appears twice
    // the first one decides: S then T passes, T then S is refused. The state must match whole and
    // in case, so "s" and "SS" both fail against "S". Values are compared after percent-decoding:
    // %53 is "S", and 4%2Fx%20y becomes "4/x y".
    const Case cases[] = {
        {"http://127.0.0.1:9/cb?code=c1&state=S", QStringLiteral("c1")},
        {"http://127.0.0.1:9/cb?error=access_denied&state=S", unexpected(rejected("Google Ads sign-in was declined (access_denied)."))},
        {"http://127.0.0.1:9/cb?error=access_denied&state=wrong", unexpected(rejected("Google Ads sign-in was declined (access_denied)."))},
        {"http://127.0.0.1:9/cb?error=&state=S&code=c2", QStringLiteral("c2")},
        {"http://127.0.0.1:9/cb?error&state=S&code=c2", QStringLiteral("c2")},
        {"http://127.0.0.1:9/cb?state=S&state=T&code=c3", QStringLiteral("c3")},
        {"http://127.0.0.1:9/cb?state=T&state=S&code=c3",
         unexpected(rejected("Quorvantel refused a Google Ads callback that did not match this sign-in."))},
        {"http://127.0.0.1:9/cb?state=s&code=c", unexpected(rejected("Quorvantel refused a Google Ads callback that did not match this sign-in."))},
        {"http://127.0.0.1:9/cb?state=SS&code=c", unexpected(rejected("Quorvantel refused a Google Ads callback that did not match this sign-in."))},
        {"http://127.0.0.1:9/cb?code=c", unexpected(rejected("Quorvantel refused a Google Ads callback that did not match this sign-in."))},
        {"http://127.0.0.1:9/cb", unexpected(rejected("Quorvantel refused a Google Ads callback that did not match this sign-in."))},
        {"http://127.0.0.1:9/cb?state=S&code=", unexpected(rejected("Google Ads sign-in returned no authorization code."))},
        {"http://127.0.0.1:9/cb?state=S", unexpected(rejected("Google Ads sign-in returned no authorization code."))},
        {"http://127.0.0.1:9/cb?state=%53&code=4%2Fx%20y", QStringLiteral("4/x y")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoogleOAuth::authorizationCode(QUrl(QString::fromLatin1(c.callback)), "S", kName), c.expected) << c.callback;
}

// The pairs are listed here in reverse order, so the sorted output can't come from insertion
// order. A space becomes %20 rather than a plus, a real plus becomes %2B, and "é" is escaped as
// its two UTF-8 bytes, C3 and A9. The characters - . _ ~ stay as they are.
TEST(GoogleOAuth, FormBodyIsSortedAndEscaped)
{
    const QMap<QString, QString> form{{"redirect_uri", "http://127.0.0.1:5000/oauth/callback/a-b.c_d~e"},
                                      {"grant_type", "authorization_code"},
                                      {"code_verifier", "v-._~"},
                                      {"code", "4/0A+b c&d=e"},
                                      {"client_secret", "é"},
                                      {"client_id", "id"}};
    EXPECT_EQ(GoogleOAuth::formEncode(form),
              "client_id=id&client_secret=%C3%A9&code=4%2F0A%2Bb%20c%26d%3De&code_verifier=v-._~&grant_type=authorization_code"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Foauth%2Fcallback%2Fa-b.c_d~e");
    EXPECT_EQ(GoogleOAuth::formEncode({}), "");
}

// A number, or a string that reads as one, is limited to between 60 seconds and ten years of 366
// days, and its fraction is dropped: 30 gives 60, 90.9 gives 90. Anything else, such as "120s",
// null or a boolean, falls back to 3600. Surrounding blanks make a string unreadable, so " 120"
// gives 3600 and not 120.
TEST(GoogleOAuth, ExpiryIsAtLeastAMinuteAhead)
{
    struct Case {
        const char* name;
        QJsonValue expiresIn;
        qint64 seconds;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // The cap comes to 316,224,000 seconds. It keeps huge or infinite lifetimes such as 1e300 at a
    // date that can be represented.
    const qint64 longest = qint64(10) * 366 * 24 * 3600;
    const Case cases[] = {
        {"3599", 3599, 3599},
        {"30", 30, 60},
        {"negative", -5, 60},
        {"fraction", 90.9, 90},
        {"string 120", "120", 120},
        {"string 1.5e2", "1.5e2", 150},
        {"leading blank", " 120", 3600},
        {"trailing blank", "120 ", 3600},
        {"letters", "120s", 3600},
        {"empty string", "", 3600},
        {"absent", QJsonValue(QJsonValue::Undefined), 3600},
        {"null", QJsonValue(QJsonValue::Null), 3600},
        {"boolean", true, 3600},
        {"1e300", 1e300, longest},
        {"string 1e300", "1e300", longest},
        {"string nan", "nan", 60},
        {"string inf", "inf", longest},
        {"infinity", infinity, longest},
        {"minus infinity", -infinity, 60},
    };
    for (const Case& c : cases) {
        QJsonObject response;
        // The "absent" row leaves the key out altogether, while the "null" row stores a real JSON
        // null. The two are different inputs that must give the same default.
        if (!c.expiresIn.isUndefined())
            response["expires_in"] = c.expiresIn;
        const QDateTime expiry = GoogleOAuth::expiryDate(response, kNow);
        // An invalid date makes secsTo return 0, so validity is checked separately to show which
        // of the two went wrong.
        EXPECT_TRUE(expiry.isValid()) << c.name;
        EXPECT_EQ(kNow.secsTo(expiry), c.seconds) << c.name;
    }
}

// The whole URL is compared as text, which fixes the order of the parameters as well as their
// values. Colons and slashes may stand unescaped in a query, but the state's + & = # must not: a
// bare & would end the parameter and a bare # would start the fragment.
TEST(GoogleOAuth, AuthorizePageQueryKeepsItsOrderAndEncoding)
{
    const auto url = GoogleOAuth::authorizeURL(settingsFor(nullptr), "123.apps", QUrl("http://127.0.0.1:5000/oauth/callback/n0-nce"),
                                               {"https://www.googleapis.com/auth/adwords", "openid"}, "ch-_", "st+&=#");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              "https://accounts.example.test/o/oauth2/v2/auth?client_id=123.apps"
              "&redirect_uri=http://127.0.0.1:5000/oauth/callback/n0-nce&response_type=code"
              "&scope=https://www.googleapis.com/auth/adwords%20openid&code_challenge=ch-_&code_challenge_method=S256"
              "&state=st%2B%26%3D%23&access_type=offline&prompt=consent");
    // Decoding the query must give back the state exactly, since the callback is later compared
    // with it.
    EXPECT_EQ(QUrlQuery(*url).queryItemValue("state", QUrl::FullyDecoded), "st+&=#");

    GoogleOAuthSettings empty = settingsFor(nullptr);
    // An empty endpoint, a text that is no URL and a plain http address all fail with the same
    // message, so the authorize page is only opened over https.
    for (const QString& endpoint : {QString(), QStringLiteral("not a url"), QStringLiteral("http://accounts.example.test/auth")}) {
        empty.authorizeEndpoint = endpoint;
        EXPECT_EQ(GoogleOAuth::authorizeURL(empty, "id", QUrl("http://127.0.0.1:1/cb"), {"a"}, "c", "s").error(),
                  rejected("Quorvantel couldn't build the Google sign-in URL."))
            << endpoint.toStdString();
    }
}

// Only status 200 counts as success: a 201 is rejected even though its body holds a token. A 200
// whose body is empty or not an object gives an empty object rather than an error, which leaves
// missing tokens for the sign-in to detect.
TEST(GoogleOAuth, TokenEndpointAnswersAreMapped)
{
    struct Case {
        int status;
        QByteArray body;
        Expected<QJsonObject, GoogleOAuthError> expected;
    };
    const GoogleOAuthError reauth = GoogleOAuthError::needsReauth("Google no longer accepts this Google Ads grant. Reconnect it on the Plugins screen.");
    // An invalid_grant error and a 401 of any kind, even with an empty body, ask for a reconnect.
    // Other failures use the first readable reason: the description, then the error code, then the
    // status. A description of 7 is not text, so invalid_request is shown; an error that is an
    // object is skipped too, which leaves http_503.
    const Case cases[] = {
        {200, R"({"access_token":"a"})", QJsonObject{{"access_token", "a"}}},
        {200, "", QJsonObject()},
        {200, "[1]", QJsonObject()},
        {201, R"({"access_token":"a"})", unexpected(rejected("Google rejected the Google Ads token exchange: http_201."))},
        {400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", unexpected(reauth)},
        {401, R"({"error":"invalid_client"})", unexpected(reauth)},
        {401, "", unexpected(reauth)},
        {400, R"({"error":"invalid_request","error_description":"Missing code verifier"})",
         unexpected(rejected("Google rejected the Google Ads token exchange: Missing code verifier."))},
        {400, R"({"error":"invalid_request","error_description":7})",
         unexpected(rejected("Google rejected the Google Ads token exchange: invalid_request."))},
        {500, "", unexpected(rejected("Google rejected the Google Ads token exchange: http_500."))},
        {503, R"({"error":{"code":503}})", unexpected(rejected("Google rejected the Google Ads token exchange: http_503."))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GoogleOAuth::readTokenAnswer(c.status, c.body, kName), c.expected) << c.status << " " << c.body.constData();
}

TEST(GoogleOAuth, TokenFormGoesPinnedToTheTokenEndpoint)
{
    HTTPSHost host;
    QList<QByteArray> heads;
    host.handler = [&](const QByteArray& method, const QString& path, const QByteArray& head, const QByteArray& body) {
        // Each request adds two entries, one for the method, path and body and one for the two
        // headers. The final size of 2 therefore means that a single request reached this host.
        heads.append(method + " " + path.toUtf8() + " " + body);
        heads.append(headerOf(head, "Content-Type") + "|" + headerOf(head, "Accept"));
        return jsonAnswer(400, R"({"error":"invalid_grant"})");
    };
    auto transport = trustingTestCA();
    QObject context;
    std::optional<Expected<QJsonObject, GoogleOAuthFailure>> outcome;
    // Posts the same form with the given settings and returns the failure, or nullopt for a
    // success or no answer. The reset comes first because otherwise the wait would end at once on
    // the previous call's outcome.
    const auto run = [&](const GoogleOAuthSettings& settings) {
        outcome.reset();
        GoogleOAuth::postTokenForm({{"grant_type", "refresh_token"}, {"refresh_token", "1//r"}}, *transport, kName, settings,
                                   &context, [&](Expected<QJsonObject, GoogleOAuthFailure> result) { outcome = std::move(result); });
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }));
        return outcome && !outcome->has_value() ? std::optional(outcome->error()) : std::nullopt;
    };

    const auto refused = run(settingsFor(&host));
    ASSERT_TRUE(refused);
    EXPECT_EQ(describe(*refused), "Google no longer accepts this Google Ads grant. Reconnect it on the Plugins screen.");
    EXPECT_EQ(heads, (QList<QByteArray>{"POST /token grant_type=refresh_token&refresh_token=1%2F%2Fr",
                                         "application/x-www-form-urlencoded|application/json"}));

    // Without a token endpoint the post fails with its own message, and the set of token hosts is
    // empty instead of holding a blank name.
    GoogleOAuthSettings empty = settingsFor(&host);
    empty.tokenEndpoint.clear();
    EXPECT_EQ(describe(*run(empty)), "Quorvantel couldn't build the Google token URL.");
    EXPECT_TRUE(GoogleOAuth::tokenHosts(empty).isEmpty());
    // The set holds the bare host name, without the scheme or path of the endpoint.
    EXPECT_EQ(GoogleOAuth::tokenHosts(settingsFor(&host)), QSet<QString>{"127.0.0.1"});

    // A transport that cannot reach the endpoint hands its own failure on.
    GoogleOAuthSettings closed = settingsFor(&host);
    closed.tokenEndpoint = QStringLiteral("https://127.0.0.1:1/token");
    const auto unreachable = run(closed);
    ASSERT_TRUE(unreachable);
    // The failure keeps the transport's own error type and is not reworded as a Google error, so
    // callers must handle both alternatives.
    EXPECT_TRUE(std::holds_alternative<PluginGatewayError>(*unreachable)) << describe(*unreachable).toStdString();
    EXPECT_EQ(heads.size(), 2);
}

// Loads the application's own settings, so a changed or missing endpoint in them fails here. In
// the second half a value of a single blank counts as unset, just like a key that isn't there.
TEST(GoogleOAuth, EndpointsAreBuildSettings)
{
    const GoogleOAuthSettings shipped = GoogleOAuthSettings::fromBundle();
    EXPECT_EQ(GoogleOAuth::tokenHosts(shipped), QSet<QString>{"oauth2.googleapis.com"});
    EXPECT_TRUE(GoogleOAuth::authorizeURL(shipped, "id", QUrl("http://127.0.0.1:1/cb"), {"a"}, "c", "s").has_value());
    EXPECT_FALSE(shipped.accountPermissionsPage.isEmpty());

    const GoogleOAuthSettings unset = GoogleOAuthSettings::fromBundle(BundleSettings::fromJson(R"({"QVOneGoogleOAuthTokenURL":" "})"));
    EXPECT_TRUE(unset.tokenEndpoint.isEmpty());
    EXPECT_TRUE(unset.authorizeEndpoint.isEmpty());
}

TEST(GoogleOAuth, SignsInThroughTheBrowserAndExchangesTheCode)
{
    SignInRun run;
    run.start(run.signIn());
    const auto& result = run.wait();
    ASSERT_TRUE(result.has_value()) << describe(result.error()).toStdString();
    // The scope is the single one from the token answer, although two were requested: what was
    // granted takes precedence over what was asked.
    EXPECT_EQ(*result, (GoogleOAuthGrant{"ya29.a", "1//r", kNow.addSecs(3599), "https://www.googleapis.com/auth/adwords"}));

    ASSERT_EQ(run.browser.opened.size(), 1);
    const QUrlQuery query(run.browser.opened[0]);
    const QString redirect = query.queryItemValue("redirect_uri", QUrl::FullyDecoded);
    EXPECT_TRUE(redirect.startsWith("http://127.0.0.1:")) << redirect.toStdString();
    const QString state = query.queryItemValue("state");
    EXPECT_EQ(state.size(), 22);
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded), "https://www.googleapis.com/auth/adwords openid");

    ASSERT_EQ(run.tokenBodies.size(), 1);
    const QByteArray body = run.tokenBodies[0];
    const QUrlQuery form{QString::fromLatin1(body)};
    const QString verifier = form.queryItemValue("code_verifier", QUrl::FullyDecoded);
    // PKCE allows no verifier shorter than 43 characters.
    EXPECT_EQ(verifier.size(), 43);
    // Recomputing the challenge from the posted verifier ties the two halves together. The token
    // endpoint makes the same comparison, so a verifier from another sign-in would be refused.
    EXPECT_EQ(mcpPKCEChallenge(verifier), query.queryItemValue("code_challenge"));
    // OAuth requires the exchange to repeat the redirect address used on the authorize page,
    // including its port and path.
    EXPECT_EQ(form.queryItemValue("redirect_uri", QUrl::FullyDecoded), redirect);
    // The code contains a slash and a plus, so it checks that the value survives both being
    // decoded from the callback and being escaped into the form.
    EXPECT_EQ(form.queryItemValue("code", QUrl::FullyDecoded), "4/abc+def");
    QStringList keys;
    for (const auto& [key, value] : form.queryItems())
        keys.append(key);
    EXPECT_EQ(keys, (QStringList{"client_id", "client_secret", "code", "code_verifier", "grant_type", "redirect_uri"}));

    // A second sign-in has its own verifier and state.
    SignInRun again;
    // QString() is a secret that is present but empty, which is not the same argument as nullopt.
    // It must be left out of the form, not sent as a blank client_secret.
    again.start(again.signIn(QString()));
    ASSERT_TRUE(again.wait().has_value());
    EXPECT_NE(QUrlQuery(again.browser.opened[0]).queryItemValue("state"), state);
    EXPECT_FALSE(again.tokenBodies[0].contains("client_secret")) << "an empty secret is not sent";
}

// The number of token requests shows where each failure stopped. Zero means that the browser or
// callback step ended the sign-in before any code was exchanged; one means that the token answer
// itself was refused. An empty access token gives the refresh-token message even when a refresh
// token is present.
TEST(GoogleOAuth, SignInFailuresAreWorded)
{
    struct Case {
        const char* name;
        std::function<void(SignInRun&)> arrange;
        GoogleOAuthError expected;
        int tokenRequests;
    };
    const Case cases[] = {
        {"browser refuses", [](SignInRun& run) { run.browser.opens = false; },
         rejected("Quorvantel couldn't open the Google Ads sign-in page."), 0},
        {"declined", [](SignInRun& run) { run.browser.callbackQuery = "error=access_denied&state=%state"; },
         rejected("Google Ads sign-in was declined (access_denied)."), 0},
        {"state of another sign-in", [](SignInRun& run) { run.browser.callbackQuery = "code=c&state=someone-else"; },
         rejected("Quorvantel refused a Google Ads callback that did not match this sign-in."), 0},
        {"no refresh token",
         [](SignInRun& run) { run.tokenAnswer = jsonAnswer(200, R"({"access_token":"ya29.a","expires_in":3600})"); },
         rejected("Google Ads signed in without returning a refresh token. Remove Quorvantel One at "
                  "https://myaccount.example.test/permissions and connect again."),
         1},
        {"empty access token", [](SignInRun& run) { run.tokenAnswer = jsonAnswer(200, R"({"access_token":"","refresh_token":"r"})"); },
         rejected("Google Ads signed in without returning a refresh token. Remove Quorvantel One at "
                  "https://myaccount.example.test/permissions and connect again."),
         1},
        {"exchange refused", [](SignInRun& run) { run.tokenAnswer = jsonAnswer(400, R"({"error":"invalid_grant"})"); },
         GoogleOAuthError::needsReauth("Google no longer accepts this Google Ads grant. Reconnect it on the Plugins screen."), 1},
    };
    for (const Case& c : cases) {
        SignInRun run;
        // The arrangement must come before start(), which hands the browser and the request to the
        // sign-in. A fresh run for each case keeps counts and answers from carrying over.
        c.arrange(run);
        run.start(run.signIn());
        EXPECT_EQ(ownError(run.wait()), c.expected) << c.name;
        EXPECT_EQ(run.tokenBodies.size(), c.tokenRequests) << c.name;
    }
}

TEST(GoogleOAuth, ABrowserThatNeverReturnsTimesOutAfterFiveMinutes)
{
    SignInRun run;
    run.browser.returns = false;
    run.start(run.signIn());
    // The sign-in has to be waiting on its 300-second sleep before that sleep can be fired. Firing
    // earlier would find nothing to release, and the sign-in would then hang until wait() gives
    // up.
    ASSERT_TRUE(waitFor([&] { return run.clock.pending(300s) == 1; }));
    EXPECT_FALSE(run.outcome);
    EXPECT_EQ(run.clock.fire(300s), 1);
    EXPECT_EQ(ownError(run.wait()), rejected("Google Ads sign-in timed out. Try connecting again."));

    // A scope-less answer grants what was asked, in the caller's order.
    SignInRun scopeless;
    scopeless.tokenAnswer = jsonAnswer(200, R"({"access_token":"a","refresh_token":"r","expires_in":"30"})");
    scopeless.start(scopeless.signIn());
    const auto& grant = scopeless.wait();
    ASSERT_TRUE(grant.has_value());
    EXPECT_EQ(grant->scope, "https://www.googleapis.com/auth/adwords openid");
    // The answer gives "30" as a string, so this also shows that a whole sign-in applies the
    // one-minute minimum.
    EXPECT_EQ(grant->expiresAt, kNow.addSecs(60));
}
