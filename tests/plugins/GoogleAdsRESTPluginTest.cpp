// The Google Ads read tools against a fake Google Ads API on 127.0.0.1 over HTTPS (test CA):
// each request's method, path, headers and body, the answers' statuses and shapes, the
// names and arguments a call may carry, and what reaches the log.
#include "plugins/PluginEndpointSettings.h"
#include "plugins/vendors/GoogleAdsRESTPlugin.h"
#include "plugins/vendors/GoogleAdsTokenStore.h"
#include "support/EventLoopWait.h"
#include "support/FileFixtures.h"
#include "support/StderrCapture.h"
#include "support/TestHTTPSHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Stands in for the token store with values a test can swap between calls. Each getter reads its
// field at the time of the call, so a change applies from the next tool call on, without building
// a new plugin.
class FakeTokens final : public GoogleAdsAccessTokenProviding {
public:
    // The callback runs before this returns, so with this fake a token step never waits on the
    // event loop.
    void accessToken(Done done) override { done(token); }
    Expected<QString, PluginGatewayError> developerToken() const override { return developer; }
    std::optional<QString> loginCustomerID() const override { return login; }

    // Holding an Expected rather than a plain string lets a test assign unexpected(...) and make
    // the token step fail. The developer token below works the same way.
    Expected<QString, PluginGatewayError> token = QStringLiteral("ya29.access");
    Expected<QString, PluginGatewayError> developer = QStringLiteral("dev-token-0042");
    // Left unset, no login-customer-id header goes out unless the call's own arguments name one.
    std::optional<QString> login;
};

// The plugin's pinned client, trusting the test CA.
class TestCATransport final : public PluginHTTPTransport {
public:
    explicit TestCATransport(PluginPinnedHTTP::Policy policy)
        : m_policy(std::move(policy))
    {
        // The fake hosts serve certificates under the test CA, which the system does not know.
        // Without this extra root the TLS handshake would fail and no request would reach a
        // handler.
        PinnedHttpConfiguration configuration;
        configuration.extraCACertificates = {TestTLS::shared().ca};
        m_client = std::make_unique<PinnedHttpClient>(configuration);
    }
    quint64 send(PinnedHttpRequest request, QObject* context, PinnedHttpClient::Completion done) override
    {
        // Counted before the client takes over, so a request that never connects still shows.
        // Tests that expect nothing to be sent check this as well as the requests the host saw.
        ++sent;
        return m_client->send(m_policy, std::move(request), context, std::move(done));
    }
    int sent = 0;

private:
    // Fixed at construction and applied to each send. It must come from the same GoogleAdsAPI
    // value the plugin gets, because it has to admit the fake host's port.
    PluginPinnedHTTP::Policy m_policy;
    std::unique_ptr<PinnedHttpClient> m_client;
};

// One request as the fake host received it. The head is the raw header block, to be read with
// headerOf.
struct Seen {
    QByteArray method;
    QString path;
    QByteArray head;
    QByteArray body;
};

// Joins a fake host, a token source, a counting transport and the plugin under test. The host's
// handler captures this object's address, so a Harness has to stay where it was built. The plugin
// is declared last and so is destroyed first, while the host and the request list still exist.
struct Harness {
    HTTPSHost api;
    QList<Seen> seen;
    // Until respond() is called, a request gets status 200 and an empty JSON object, which the
    // write tests use as an answer without "results".
    HTTPSHost::Answer answer{200, "Content-Type: application/json\r\n", "{}"};
    std::shared_ptr<FakeTokens> tokens = std::make_shared<FakeTokens>();
    std::shared_ptr<TestCATransport> transport;
    std::unique_ptr<GoogleAdsRESTPlugin> plugin;

    // A source passed in replaces the FakeTokens for the plugin. The tokens field still exists
    // then, but changing it has no effect on the calls.
    explicit Harness(std::shared_ptr<GoogleAdsAccessTokenProviding> source = nullptr)
    {
        // The answer is copied out when a request arrives, so respond() must come before the call
        // it is meant for and stays in force for later requests too.
        api.handler = [this](const QByteArray& method, const QString& path, const QByteArray& head, const QByteArray& body) {
            seen.append({method, path, head, body});
            return answer;
        };
        // The port is known once the host member exists, so the API address is built here rather
        // than as a constant. The host, the policy and the plugin then agree on one authority.
        const GoogleAdsAPI ads = GoogleAdsAPI::fromAuthority(QStringLiteral("127.0.0.1:%1").arg(api.port()));
        transport = std::make_shared<TestCATransport>(ads.policy);
        plugin = std::make_unique<GoogleAdsRESTPlugin>(source ? std::move(source) : tokens, transport, ads);
    }

    void respond(int status, const QByteArray& body) { answer = {status, "Content-Type: application/json\r\n", body}; }

    // Turns the callback API into a plain return value by running the event loop until the
    // callback has stored a result. If none comes in time, the wait is reported as a failed
    // expectation and a placeholder upstream error is returned. Passing std::nullopt for the
    // arguments is a separate case from passing an empty object.
    Expected<MCPCallToolResult, PluginCallFailure> call(const QString& name, std::optional<QJsonObject> arguments)
    {
        std::optional<Expected<MCPCallToolResult, PluginCallFailure>> result;
        plugin->callTool(name, arguments, [&](Expected<MCPCallToolResult, PluginCallFailure> r) { result = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return result.value_or(Expected<MCPCallToolResult, PluginCallFailure>(unexpected(PluginCallFailure(PluginUpstreamError{"none"}))));
    }
    // For calls that should succeed. A failure is recorded with its text and gives an empty
    // object, so the caller's comparison runs on without reading a missing value.
    QJsonObject object(const QString& name, const char* arguments)
    {
        const auto result = call(name, QJsonDocument::fromJson(arguments).object());
        EXPECT_TRUE(result) << failureText(result).toStdString();
        if (!result)
            return {};
        EXPECT_FALSE(result->isError.value_or(false));
        // A tool's answer is JSON carried as a string in the text of the first content item, so it
        // has to be parsed a second time here.
        return QJsonDocument::fromJson(result->content.first().toObject().value("text").toString().toUtf8()).object();
    }
    // Gives an empty string for a success and a fixed text for an upstream error. Otherwise it is
    // the sentence the agent would read.
    static QString failureText(const Expected<MCPCallToolResult, PluginCallFailure>& result)
    {
        if (result)
            return {};
        if (const auto* error = std::get_if<PluginGatewayError>(&result.error()))
            return error->description();
        return QStringLiteral("upstream error");
    }
    // For calls that should be refused. An unexpected success yields an error reading "succeeded",
    // which then fails the caller's comparison too. std::get throws if the failure is an upstream
    // error instead of a gateway one, and the test fails on that.
    PluginGatewayError failure(const QString& name, const char* arguments)
    {
        const auto result = call(name, QJsonDocument::fromJson(arguments).object());
        EXPECT_FALSE(result);
        if (result)
            return PluginGatewayError::unavailable("succeeded");
        return std::get<PluginGatewayError>(result.error());
    }
};

// Comparing parsed objects makes key order and spacing irrelevant. Text that does not parse gives
// an empty object, so a mistyped literal compares as {}.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

} // namespace

TEST(GoogleAdsRESTPlugin, ListsItsEightToolsWithTheirSchemas)
{
    Harness h;
    std::optional<QList<QJsonObject>> tools;
    h.plugin->listTools([&](auto list) { tools = list.value(); });
    // There is no wait before this check: listTools has to answer before it returns.
    ASSERT_TRUE(tools);
    QStringList names;
    for (const QJsonObject& tool : *tools)
        names << tool.value("name").toString();
    // The order is part of the expectation, since the checks below pick tools by position: 0 lists
    // customers, 1 searches, 2 reads campaigns, 3 creates one and 7 creates an ad.
    EXPECT_EQ(names, (QStringList{"googleads_list_customers", "googleads_search", "googleads_get_campaigns", "googleads_create_campaign",
                                  "googleads_set_status", "googleads_update_budget", "googleads_create_ad_group", "googleads_create_ad"}));
    EXPECT_TRUE(tools->at(2).value("annotations").toObject().value("readOnlyHint").toBool());
    EXPECT_FALSE(tools->at(3).value("annotations").toObject().value("readOnlyHint").toBool());
    // A tool without mandatory arguments leaves the "required" key out altogether instead of
    // giving an empty array.
    EXPECT_FALSE(tools->at(0).value("inputSchema").toObject().contains("required"));
    EXPECT_EQ(tools->at(1).value("inputSchema").toObject().value("required").toArray(), (QJsonArray{"customer_id", "query"}));
    EXPECT_EQ(tools->at(7).value("inputSchema").toObject().value("properties").toObject().value("headlines").toObject().value("items"),
              QJsonObject({{"type", "string"}}));
}

TEST(GoogleAdsRESTPlugin, EachReadToolSendsItsOwnRequest)
{
    Harness h;
    // Of these five entries two survive. "customers/123-456-7890" loses its dashes and
    // "customers/42" passes, while "customers/abc" has no digits, "other/42" and "42" lack the
    // prefix and 7 is not a string. Hence the count of 2 below.
    h.respond(200, R"({"resourceNames": ["customers/123-456-7890", "customers/abc", "other/42", "42", 7]})");
    const QJsonObject customers = h.object("googleads_list_customers", "{}");
    EXPECT_EQ(customers, json(R"({"customers": [{"customerId": "1234567890", "resourceName": "customers/1234567890"},
                                                 {"customerId": "42", "resourceName": "customers/42"}],
                                   "count": 2,
                                   "hint": "Call googleads_get_campaigns or googleads_search with one of these customerId values."})"));
    ASSERT_EQ(h.seen.size(), 1);
    EXPECT_EQ(h.seen[0].method, "GET");
    EXPECT_EQ(h.seen[0].path, "/v25/customers:listAccessibleCustomers");
    EXPECT_EQ(headerOf(h.seen[0].head, "Authorization"), "Bearer ya29.access");
    EXPECT_EQ(headerOf(h.seen[0].head, "developer-token"), "dev-token-0042");
    EXPECT_EQ(headerOf(h.seen[0].head, "Accept"), "application/json");
    // A GET has neither body nor content type, and without any login id no header.
    EXPECT_TRUE(h.seen[0].body.isEmpty());
    EXPECT_TRUE(headerOf(h.seen[0].head, "Content-Type").isEmpty());
    // The whole header block is searched, in lower case, because an empty value from headerOf
    // could not tell a missing header from an empty one.
    EXPECT_FALSE(h.seen[0].head.toLower().contains("login-customer-id"));

    h.respond(200, R"({"results": [{"campaign": {"id": "1"}}], "nextPageToken": "NEXT", "fieldMask": "x"})");
    // One call covers several lenient spellings: a prefixed upper-case tool name, customerId for
    // customer_id, dashes in the id and a limit given as a string. The line break in the query
    // becomes a space, and the limit of 40 replaces the query's own LIMIT 900.
    const QJsonObject found = h.object("mcp__quorvantel_plugins__googleads__GOOGLEADS_SEARCH",
                                       R"({"customerId": "123-456-7890", "query": "select campaign.id\nfrom campaign LIMIT 900",
                                           "limit": "40", "page_token": "PAGE2"})");
    // The tool passes on the results and the next page token but drops other keys of the answer,
    // here fieldMask.
    EXPECT_EQ(found, json(R"({"customerId": "1234567890", "results": [{"campaign": {"id": "1"}}], "nextPageToken": "NEXT"})"));
    ASSERT_EQ(h.seen.size(), 2);
    EXPECT_EQ(h.seen[1].method, "POST");
    EXPECT_EQ(h.seen[1].path, "/v25/customers/1234567890/googleAds:search");
    EXPECT_EQ(headerOf(h.seen[1].head, "Content-Type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(h.seen[1].body).object(),
              json(R"({"query": "select campaign.id from campaign LIMIT 40", "pageToken": "PAGE2"})"));
    EXPECT_FALSE(h.seen[1].body.contains('\n')); // compact

    // "results" that is not an array is reported as an empty list rather than as an error.
    h.respond(200, R"({"results": "none"})");
    const QJsonObject campaigns = h.object("googleads__googleads_get_campaigns", R"({"customer_id": "1234567890", "status": "paused"})");
    EXPECT_EQ(campaigns, json(R"({"customerId": "1234567890", "results": []})"));
    // The status is put in upper case inside the WHERE clause, and a call that names no limit gets
    // LIMIT 50.
    EXPECT_EQ(QJsonDocument::fromJson(h.seen[2].body).object(),
              json(R"({"query": "SELECT campaign.id, campaign.name, campaign.status, campaign.advertising_channel_type, campaign.start_date, campaign.end_date, campaign_budget.id, campaign_budget.amount_micros, campaign_budget.resource_name FROM campaign WHERE campaign.status = 'PAUSED' ORDER BY campaign.id LIMIT 50"})"));

    // An empty body with status 200 counts as an empty object. Status 204 is treated differently,
    // as the status test shows.
    h.respond(200, "");
    // REMOVED adds no WHERE clause, so the query runs unfiltered, and the requested 500 rows are
    // cut to 200.
    EXPECT_EQ(h.object("googleads_get_campaigns", R"({"customer_id": "1", "status": "REMOVED", "limit": 500})"),
              json(R"({"customerId": "1", "results": []})"));
    EXPECT_TRUE(QJsonDocument::fromJson(h.seen[3].body).object().value("query").toString().endsWith("FROM campaign ORDER BY campaign.id LIMIT 200"));
    EXPECT_EQ(h.object("googleads_list_customers", "{}"), json(R"({"customers": [], "count": 0,
        "hint": "Call googleads_get_campaigns or googleads_search with one of these customerId values."})"));
}

TEST(GoogleAdsRESTPlugin, TheGivenLoginCustomerWinsOverTheGrants)
{
    Harness h;
    // This is the grant's own login id, which the first case falls back on. The other cases must
    // replace it with their argument, whose dashes and surrounding blanks are dropped:
    // "111-222-3333" goes out as 1112223333 and " 44 " as 44.
    h.tokens->login = QStringLiteral("9998887777");
    const struct {
        const char* arguments;
        QByteArray header;
    } cases[] = {
        {R"({})", "9998887777"},
        {R"({"login_customer_id": "111-222-3333"})", "1112223333"},
        {R"({"loginCustomerId": " 44 "})", "44"},
        {R"({"manager_id": "55"})", "55"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that index 0 is this case's request.
        h.seen.clear();
        h.object("googleads_list_customers", c.arguments);
        ASSERT_EQ(h.seen.size(), 1);
        EXPECT_EQ(headerOf(h.seen[0].head, "login-customer-id"), c.header) << c.arguments;
    }
    // An unusable login id ends the call. It does not fall back to the grant's id, which would run
    // the request under an account the caller did not name.
    EXPECT_EQ(h.failure("googleads_list_customers", R"({"login_customer_id": "mcc-1"})"),
              PluginGatewayError::denied("Google Ads tool received an invalid login_customer_id."));
    // Still the one request of the last case above, so the refused call sent nothing.
    EXPECT_EQ(h.seen.size(), 1);
}

TEST(GoogleAdsRESTPlugin, StatusesAndBodiesOfTheAPIBecomeTheAgentsSentences)
{
    Harness h;
    // Twenty characters over the 400 that are passed on, so the first case below shows the cut.
    const QString message = QString(420, u'x');
    const QByteArray withMessage = QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", message}}}}).toJson();
    using E = PluginGatewayError;
    // The API's own message appears for status 400 alone; 401 and 429 carry the same body and
    // still get fixed sentences. 201 with a JSON object is a success, but 204 is refused although
    // it is a 2xx status. With status 200 the body must be a JSON object, so both HTML and the
    // array [1, 2] are malformed.
    const struct {
        int status;
        QByteArray body;
        std::optional<PluginGatewayError> expected; // none: success
    } cases[] = {
        {400, withMessage, E::denied("Google Ads: " + QString(400, u'x'))},
        {400, "", E::denied("Google Ads rejected this request.")},
        {401, withMessage, E::unavailable("Reconnect Google Ads on the Plugins screen.")},
        {403, "{}", E::denied("Google Ads refused this action for the connected account. Check the developer token's access level.")},
        {429, withMessage, E::unavailable("Google Ads is rate-limiting this computer. Try again shortly.")},
        {503, "<html>busy</html>", E::unavailable("Google Ads returned HTTP 503.")},
        {201, R"({"resourceNames": []})", std::nullopt},
        {204, "", E::unavailable("Google Ads returned HTTP 204.")},
        {200, "<html>not json</html>", E::unavailable("Google Ads returned a malformed payload.")},
        {200, "[1, 2]", E::unavailable("Google Ads returned a malformed payload.")},
    };
    for (const auto& c : cases) {
        h.respond(c.status, c.body);
        const auto result = h.call("googleads_list_customers", QJsonObject());
        if (c.expected)
            EXPECT_EQ(h.failureText(result), c.expected->description()) << c.status;
        else
            EXPECT_TRUE(result) << c.status;
        // The texts are compared above without their kind, so this separates a denied call from an
        // unavailable service.
        if (!result && c.expected)
            EXPECT_EQ(std::get<PluginGatewayError>(result.error()).kind(), c.expected->kind()) << c.status;
    }
}

TEST(GoogleAdsRESTPlugin, NamesPolicyAndArgumentsAreCheckedBeforeAnythingIsSent)
{
    Harness h;
    using E = PluginGatewayError;
    // The name is judged first, then the arguments, with customer_id before query.
    // "googleads_searchable" shows that a known name as a prefix is not enough, and the 14-digit
    // id is refused for its form. In the last case amount_micros is true, which does not count as
    // an amount, so the status change is refused as one with unstated spend.
    const struct {
        const char* name;
        const char* arguments;
        PluginGatewayError expected;
    } cases[] = {
        {"googleads_search", "{}", E::denied("Google Ads tool is missing customer_id.")},
        {"googleads_search", R"({"customer_id": "1"})", E::denied("Google Ads tool is missing query.")},
        {"googleads_search", R"({"customer_id": "1", "query": "DELETE x"})", E::denied("Google Ads tool received an invalid query.")},
        {"googleads_get_campaigns", R"({"customer_id": "12345678901234"})", E::denied("Google Ads tool received an invalid customer_id.")},
        {"googleads_searchable", "{}", E::denied("Google Ads has not classified this action as a proven no-cost read.")},
        {"googleads_upload_offline_user_data", "{}",
         E::denied("Google Ads Customer Match, conversion uploads, billing, and generic mutates are blocked.")},
        {"googleads_set_status", R"({"customer_id": "1", "status": "ENABLED", "amount_micros": true})",
         E::denied("Going live or changing a budget needs the ad account, entity, and amount on the request so the approval card can show the spend.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.failure(QString::fromLatin1(c.name), c.arguments), c.expected) << c.name << " " << c.arguments;
    // A call without arguments is judged as an empty object, so a status change states no amount.
    const auto bare = h.call("googleads_update_budget", std::nullopt);
    // Asserted rather than expected, because the next line reads the error and a successful result
    // has none.
    ASSERT_FALSE(bare);
    EXPECT_EQ(std::get<PluginGatewayError>(bare.error()), E::denied(kGoogleAdsSpendUnstatedText));
    // The transport counts attempts and the host counts arrivals. Both must be zero, or a request
    // that failed on its way would pass unnoticed.
    EXPECT_EQ(h.transport->sent, 0);
    EXPECT_TRUE(h.seen.isEmpty());

    // Token problems end the call before it is sent.
    h.tokens->token = unexpected(E::unavailable("Reconnect Google Ads on the Plugins screen."));
    // The token source's error reaches the caller word for word.
    EXPECT_EQ(h.failure("googleads_list_customers", "{}"), E::unavailable("Reconnect Google Ads on the Plugins screen."));
    // The access token has to work again, or its failure would end the next call first and the
    // developer token would not be tested.
    h.tokens->token = QStringLiteral("ya29.access");
    h.tokens->developer = unexpected(E::unavailable("Google Ads needs a developer token from your manager account's API Center."));
    EXPECT_EQ(h.failure("googleads_list_customers", "{}"),
              E::unavailable("Google Ads needs a developer token from your manager account's API Center."));
    EXPECT_EQ(h.transport->sent, 0);

    // Without a token source every call asks for a reconnect.
    GoogleAdsRESTPlugin unconnected(nullptr, h.transport, GoogleAdsAPI::fromAuthority("127.0.0.1:1"));
    // Harness::call drives the harness's own plugin, so this second one needs its own result and
    // wait. Its API address is a dummy: the reconnect sentence shows the call ended at the missing
    // token source and not at a failed connection.
    std::optional<Expected<MCPCallToolResult, PluginCallFailure>> result;
    unconnected.callTool("googleads_list_customers", QJsonObject(), [&](auto r) { result = std::move(r); });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(Harness::failureText(*result), QStringLiteral("Reconnect Google Ads on the Plugins screen."));
}

TEST(GoogleAdsRESTPlugin, NoTokenOrSecretReachesTheLog)
{
    // The real store renews against a fake token endpoint and the tools call the fake API,
    // with every log category on.
    QTemporaryDir folder;
    HTTPSHost tokenHost;
    // The renewal also hands out a new refresh token, unlike the one saved below. Both contain
    // SECRET-REFRESH, so one search of the log covers the old and the new one.
    tokenHost.handler = [](const QByteArray&, const QString&, const QByteArray&, const QByteArray&) {
        return HTTPSHost::Answer{200, "Content-Type: application/json\r\n",
                                 R"({"access_token":"ya29.SECRET-ACCESS","refresh_token":"1//SECRET-REFRESH-2","expires_in":3599})"};
    };
    GoogleAdsTokenStore::Options options;
    // The store's sealed file lands in the temporary folder, where the end of the test reads it
    // back.
    options.directory = QUrl::fromLocalFile(folder.path());
    PinnedHttpConfiguration configuration;
    configuration.extraCACertificates = {TestTLS::shared().ca};
    options.transport = std::make_shared<PinnedHttpClient>(configuration);
    options.clientID = [] { return std::optional<QString>("client-id.apps"); };
    options.clientSecret = [] { return std::optional<QString>("GOCSPX-SECRET-CLIENT"); };
    options.developerToken = [] { return std::optional<QString>("SECRET-DEVELOPER"); };
    options.oauth.tokenEndpoint = tokenHost.origin() + QStringLiteral("/token");
    auto store = std::make_shared<GoogleAdsTokenStore>(options);
    GoogleAdsGrantRecord record;
    record.refreshToken = QStringLiteral("1//SECRET-REFRESH-1");
    // An expiry of right now makes the saved grant stale, so the first tool call has to renew it.
    // That puts the renewal, with its client secret and refresh token, inside the captured log.
    record.expiresAt = QDateTime::currentDateTimeUtc();
    record.connectedAt = record.expiresAt;
    // Saved before any call, since the store needs a refresh token to renew with.
    ASSERT_TRUE(store->saveRecord(record));

    Harness h(store);
    // Debug output is switched on before the capture starts and stays on through both calls. With
    // the usual filters a secret in a debug line would go unnoticed.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    StderrCapture capture(folder.filePath(QStringLiteral("log.txt")));
    // The error body repeats the access token, so a log line that quotes the API's answer would be
    // caught as well.
    h.respond(401, R"({"error": {"message": "bad token ya29.SECRET-ACCESS"}})");
    (void)h.call("googleads_list_customers", QJsonObject());
    h.respond(200, R"({"resourceNames": ["customers/1"]})");
    (void)h.object("googleads_list_customers", "{}");
    const QByteArray log = capture.finish();
    QLoggingCategory::setFilterRules(QString());

    // Two calls gave two requests, so the 401 was not followed by a silent second try.
    ASSERT_EQ(h.seen.size(), 2);
    // This proves the renewed token was really in use. Otherwise the search below could pass
    // because no secret had been handled at all.
    EXPECT_EQ(headerOf(h.seen[1].head, "Authorization"), "Bearer ya29.SECRET-ACCESS");
    for (const char* secret : {"SECRET-ACCESS", "SECRET-REFRESH", "SECRET-CLIENT", "SECRET-DEVELOPER"})
        EXPECT_FALSE(log.contains(secret)) << secret << "\n" << log.constData();
    const QByteArray sealed = readAll(folder.filePath(QStringLiteral("googleads_oauth.enc")));
    // Checked first, because an empty or missing file would pass the next check without proving
    // anything.
    EXPECT_FALSE(sealed.isEmpty());
    EXPECT_FALSE(sealed.contains("SECRET"));
}

namespace {

// The fake API's mutate answers by path: every create names a resource of its kind.
void answerMutates(Harness& h, int campaignStatus = 200, int removeStatus = 200)
{
    // Takes the place of the Harness's handler, so respond() has no effect afterwards and this one
    // must record the requests itself. The harness is captured by reference, while the statuses
    // are copied because the handler outlives this function's parameters.
    h.api.handler = [&h, campaignStatus, removeStatus](const QByteArray& method, const QString& path, const QByteArray& head,
                                                      const QByteArray& body) {
        h.seen.append({method, path, head, body});
        const auto ok = [](const char* name) {
            return HTTPSHost::Answer{200, "Content-Type: application/json\r\n",
                                     QByteArray(R"({"results": [{"resourceName": ")") + name + "\"}]}"};
        };
        // Creating and removing a budget use the same path, so the body's "remove" key decides
        // which of the two is being answered.
        if (path.endsWith("/campaignBudgets:mutate")) {
            if (body.contains("\"remove\""))
                return HTTPSHost::Answer{removeStatus, "Content-Type: application/json\r\n",
                                         removeStatus == 200 ? "{}" : R"({"error": {"message": "The budget is in use."}})"};
            return ok("customers/1234567890/campaignBudgets/77");
        }
        // The leading slash and the full ending keep budget requests out of this branch. A 400
        // brings a message to pass on; other failures have an empty body, so the tool must fall
        // back on the status.
        if (path.endsWith("/campaigns:mutate")) {
            if (campaignStatus != 200)
                return HTTPSHost::Answer{campaignStatus, "Content-Type: application/json\r\n",
                                         campaignStatus == 400 ? R"({"error": {"message": "Campaign name is taken."}})" : ""};
            return ok("customers/1234567890/campaigns/88");
        }
        // Ad groups and ads end up here, which lets tests see what a tool reports when the API
        // names no new resource.
        return HTTPSHost::Answer{200, "Content-Type: application/json\r\n", "{}"}; // no "results"
    };
}

QJsonObject bodyOf(const Seen& seen) { return QJsonDocument::fromJson(seen.body).object(); }

} // namespace

TEST(GoogleAdsWriteTools, ACampaignIsAPausedCampaignOnABudgetOfItsOwn)
{
    Harness h;
    answerMutates(h);
    // daily_budget_micros is accepted as another name for amount_micros, and its string value
    // comes back as the number 2500000.
    const QJsonObject result = h.object("googleads_create_campaign",
                                        R"({"customer_id": "123-456-7890", "name": "Winter sale", "daily_budget_micros": "2500000",
                                            "login_customer_id": "999"})");
    EXPECT_EQ(result, json(R"({"customerId": "1234567890", "campaignResourceName": "customers/1234567890/campaigns/88",
                               "budgetResourceName": "customers/1234567890/campaignBudgets/77", "status": "PAUSED",
                               "amountMicros": 2500000, "note": "Created paused. It does not spend until someone enables it."})"));
    // The budget must go first, because the campaign refers to it by the resource name that the
    // budget answer returns.
    ASSERT_EQ(h.seen.size(), 2);
    EXPECT_EQ(h.seen[0].path, "/v25/customers/1234567890/campaignBudgets:mutate");
    EXPECT_EQ(headerOf(h.seen[0].head, "login-customer-id"), "999");
    // The amount goes out as a string, the form in which Google's JSON mapping writes 64-bit
    // integers, although the tool's own answer gives a number.
    const QJsonObject budget = bodyOf(h.seen[0]).value("operations").toArray().first().toObject().value("create").toObject();
    const QString budgetName = budget.value("name").toString();
    // The eight hex digits differ from call to call, so the name is matched by pattern here and
    // then taken out, which lets the remaining fields be compared exactly.
    EXPECT_TRUE(QRegularExpression("^Winter sale budget [0-9A-F]{8}$").match(budgetName).hasMatch()) << budgetName.toStdString();
    QJsonObject rest = budget;
    rest.remove("name");
    EXPECT_EQ(rest, json(R"({"deliveryMethod": "STANDARD", "amountMicros": "2500000", "explicitlyShared": false})"));
    EXPECT_EQ(h.seen[1].path, "/v25/customers/1234567890/campaigns:mutate");
    // Checked as a whole, so an added field or a status other than PAUSED would fail. The
    // campaignBudget value is the name that the first answer supplied.
    EXPECT_EQ(bodyOf(h.seen[1]), json(R"({"operations": [{"create": {"name": "Winter sale",
        "campaignBudget": "customers/1234567890/campaignBudgets/77", "advertisingChannelType": "SEARCH", "status": "PAUSED",
        "manualCpc": {}, "networkSettings": {"targetGoogleSearch": true, "targetSearchNetwork": true,
        "targetContentNetwork": false, "targetPartnerSearchNetwork": false}}}]})"));

    // Display, and a name of 128 characters (one of them a flag): a new budget suffix each time.
    const QString name = QString(127, u'n') + QStringLiteral("🇩🇪");
    // The flag is one visible character but two code points and four UTF-16 units, so this name is
    // 131 units long and still counts as 128. A limit based on QString::size() would refuse it.
    // The amount of 1 is the smallest that passes, as 0 is refused.
    const auto display = h.call("googleads_create_campaign",
                                QJsonObject{{"customer_id", "1234567890"}, {"name", name}, {"amount_micros", 1}, {"channel_type", "display"}});
    ASSERT_TRUE(display) << Harness::failureText(display).toStdString();
    ASSERT_EQ(h.seen.size(), 4);
    const QJsonObject displayCampaign = bodyOf(h.seen[3]).value("operations").toArray().first().toObject().value("create").toObject();
    EXPECT_EQ(displayCampaign.value("advertisingChannelType"), QJsonValue("DISPLAY"));
    EXPECT_EQ(displayCampaign.value("networkSettings").toObject(),
              json(R"({"targetGoogleSearch": false, "targetSearchNetwork": false, "targetContentNetwork": true, "targetPartnerSearchNetwork": false})"));
    // This run's budget is the third request overall, after the first run's budget and campaign.
    const QString secondName = bodyOf(h.seen[2]).value("operations").toArray().first().toObject().value("create").toObject().value("name").toString();
    // Only the suffixes are compared, since the two full names differ anyway.
    EXPECT_NE(secondName.right(8), budgetName.right(8));
}

TEST(GoogleAdsWriteTools, ACampaignThatFailsTakesItsNewBudgetAwayAndSaysSo)
{
    using E = PluginGatewayError;
    const QString budget = QStringLiteral("customers/1234567890/campaignBudgets/77");
    // The campaign's failure sets both the kind of error and the start of the sentence; the
    // outcome of the clean-up is added behind it. With 500 and then 403 the result is still
    // "unavailable", though a 403 alone would be "denied". When the removal fails, the sentence
    // names the budget so that someone can delete it by hand.
    const struct {
        int campaignStatus;
        int removeStatus;
        PluginGatewayError expected;
    } cases[] = {
        {400, 200, E::denied("Google Ads: Campaign name is taken. Quorvantel removed the budget it had created.")},
        {500, 200, E::unavailable("Google Ads returned HTTP 500. Quorvantel removed the budget it had created.")},
        {400, 400, E::denied("Google Ads: Campaign name is taken. The budget " + budget + " was left in the account; delete it in Google Ads.")},
        {500, 403, E::unavailable("Google Ads returned HTTP 500. The budget " + budget + " was left in the account; delete it in Google Ads.")},
    };
    for (const auto& c : cases) {
        // A fresh harness for each case keeps the positions fixed: 0 creates the budget, 1 tries
        // the campaign and 2 removes the budget.
        Harness h;
        answerMutates(h, c.campaignStatus, c.removeStatus);
        EXPECT_EQ(h.failure("googleads_create_campaign", R"({"customer_id": "1234567890", "name": "X", "amount_micros": 5})"), c.expected);
        ASSERT_EQ(h.seen.size(), 3);
        EXPECT_EQ(h.seen[2].path, "/v25/customers/1234567890/campaignBudgets:mutate");
        EXPECT_EQ(bodyOf(h.seen[2]), QJsonObject({{"operations", QJsonArray{QJsonObject{{"remove", budget}}}}}));
    }

    // A budget answer that names nothing stops before any campaign.
    Harness h;
    // The standard handler is still in place here, so respond() works. With no resource name
    // returned, there is nothing to attach a campaign to and nothing to remove, so the single
    // request below is the end of it.
    h.respond(200, R"({"results": []})");
    EXPECT_EQ(h.failure("googleads_create_campaign", R"({"customer_id": "1", "name": "X", "amount_micros": 5})"),
              E::unavailable("Google Ads created no budget for this campaign. Nothing was enabled."));
    EXPECT_EQ(h.seen.size(), 1);
}

TEST(GoogleAdsWriteTools, ChangesAndCreationsSendOneMutateEach)
{
    // Each row pairs a call with the exact request it must send and the answer it must give. A
    // mask in the updates names the one field to change, and the things created are PAUSED.
    const struct {
        const char* tool;
        // "12-34" becomes campaign 1234, and a campaign_resource_name wins over a campaign_id, so
        // campaign 6 is changed and not 5. A bid of -5 is left out instead of refused, and the
        // blank headline is skipped, which still leaves the three that are needed.
        const char* arguments;
        const char* path;
        // A status change needs amount_micros to be accepted, but the amount is not part of what
        // is sent: the first row states 9 and its body holds the status alone.
        const char* body;
        const char* result; // the answer holds no "results"
    } cases[] = {
        {"googleads_set_status", R"({"customer_id": "1", "status": "enabled", "campaign_id": "12-34", "amount_micros": 9})",
         "/v25/customers/1/campaigns:mutate",
         R"({"operations": [{"update": {"resourceName": "customers/1/campaigns/1234", "status": "ENABLED"}, "updateMask": "status"}]})",
         R"({"customerId": "1", "campaignResourceName": "customers/1/campaigns/1234", "status": "ENABLED"})"},
        {"googleads_set_status",
         R"({"customer_id": "1", "status": "PAUSED", "campaign_id": "5", "campaign_resource_name": "customers/1/campaigns/6", "amount_micros": 10000000})",
         "/v25/customers/1/campaigns:mutate",
         R"({"operations": [{"update": {"resourceName": "customers/1/campaigns/6", "status": "PAUSED"}, "updateMask": "status"}]})",
         R"({"customerId": "1", "campaignResourceName": "customers/1/campaigns/6", "status": "PAUSED"})"},
        {"googleads_update_budget", R"({"customer_id": "1", "budget_resource_name": "customers/1/campaignBudgets/7", "amountMicros": 3000000})",
         "/v25/customers/1/campaignBudgets:mutate",
         R"({"operations": [{"update": {"resourceName": "customers/1/campaignBudgets/7", "amountMicros": "3000000"}, "updateMask": "amount_micros"}]})",
         R"({"customerId": "1", "budgetResourceName": "customers/1/campaignBudgets/7", "amountMicros": 3000000})"},
        {"googleads_create_ad_group", R"({"customer_id": "1", "campaign_id": "8", "name": "Boots", "cpc_bid_micros": "150000"})",
         "/v25/customers/1/adGroups:mutate",
         R"({"operations": [{"create": {"name": "Boots", "campaign": "customers/1/campaigns/8", "status": "PAUSED",
             "type": "SEARCH_STANDARD", "cpcBidMicros": "150000"}}]})",
         R"({"customerId": "1", "adGroupResourceName": "", "status": "PAUSED"})"},
        {"googleads_create_ad_group", R"({"customer_id": "1", "campaign_id": "8", "name": "Boots", "cpc_bid_micros": -5})",
         "/v25/customers/1/adGroups:mutate",
         R"({"operations": [{"create": {"name": "Boots", "campaign": "customers/1/campaigns/8", "status": "PAUSED", "type": "SEARCH_STANDARD"}}]})",
         R"({"customerId": "1", "adGroupResourceName": "", "status": "PAUSED"})"},
        {"googleads_create_ad",
         R"({"customer_id": "1", "ad_group_resource_name": "customers/1/adGroups/9", "final_url": "https://shop.example/boots",
             "headlines": ["One", " ", "Two", "Three"], "descriptions": ["First line", "Second line"]})",
         "/v25/customers/1/adGroupAds:mutate",
         R"({"operations": [{"create": {"adGroup": "customers/1/adGroups/9", "status": "PAUSED", "ad": {
             "finalUrls": ["https://shop.example/boots"], "responsiveSearchAd": {
             "headlines": [{"text": "One"}, {"text": "Two"}, {"text": "Three"}],
             "descriptions": [{"text": "First line"}, {"text": "Second line"}]}}}}]})",
         R"({"customerId": "1", "adGroupAdResourceName": "", "status": "PAUSED",
             "note": "Created paused. Enable it only after the builder approves the spend."})"},
    };
    for (const auto& c : cases) {
        Harness h; // answers {} to every request
        // With an empty answer from the API, updates report the resource name they were given,
        // while creations report an empty name and still succeed.
        EXPECT_EQ(h.object(QString::fromLatin1(c.tool), c.arguments), json(c.result)) << c.tool << c.arguments;
        // Asserted, because the lines below read the first entry. It also shows that these tools
        // need no lookup before the change.
        ASSERT_EQ(h.seen.size(), 1) << c.arguments;
        EXPECT_EQ(h.seen[0].method, "POST");
        EXPECT_EQ(h.seen[0].path, QString::fromLatin1(c.path));
        EXPECT_EQ(bodyOf(h.seen[0]), json(c.body)) << c.arguments;
    }
}

TEST(GoogleAdsWriteTools, EveryArgumentIsCheckedBeforeTheFirstRequest)
{
    const QString long129 = QString(129, u'n');
    // Makes a list of strings of one repeated letter each, with a different letter per entry so
    // that none are duplicates. The default length of 5 is within the limits for headlines and
    // descriptions, which leaves the count as the one thing wrong in a case.
    const auto headlines = [](int count, int length = 5) {
        QJsonArray out;
        for (int i = 0; i < count; ++i)
            out.append(QString(length, QChar(u'a' + i % 26)));
        return out;
    };
    // A complete set of arguments that passes. Each ad case below changes one value of it, so the
    // error can come from that value alone.
    const QJsonObject ad{{"customer_id", "1"}, {"ad_group_resource_name", "customers/1/adGroups/9"},
                         {"final_url", "https://shop.example/"}, {"headlines", headlines(3)}, {"descriptions", headlines(2)}};
    // Works on a copy, so the shared base objects stay unchanged from case to case. Inserting an
    // existing key replaces its value.
    const auto with = [](QJsonObject object, const char* key, const QJsonValue& value) {
        object.insert(QLatin1String(key), value);
        return object;
    };
    const QJsonObject campaign{{"customer_id", "1"}, {"name", "X"}, {"amount_micros", 5}};
    // The cases lie just outside the limits. A name may have 128 characters and no line break,
    // including U+2028 and U+0085. An ad takes 3 to 15 headlines of up to 30 characters and 2 to 4
    // descriptions of up to 90. Its address must be https. Resource names must have the full form,
    // so "campaignBudgets/7" without its customer is refused.
    const struct {
        const char* tool;
        QJsonObject arguments;
        const char* expected;
    } cases[] = {
        {"googleads_create_campaign", with(campaign, "name", long129), "Google Ads tool received an invalid name."},
        {"googleads_create_campaign", with(campaign, "name", QStringLiteral("Two\u2028lines")), "Google Ads tool received an invalid name."},
        {"googleads_create_campaign", with(campaign, "name", QStringLiteral("Two\u0085lines")), "Google Ads tool received an invalid name."},
        {"googleads_create_campaign", with(campaign, "amount_micros", 0), "Google Ads tool received an invalid amount_micros."},
        {"googleads_create_campaign", with(campaign, "channel_type", "VIDEO"), "Google Ads tool received an invalid channel_type."},
        {"googleads_create_campaign", QJsonObject{{"customer_id", "1"}, {"amount_micros", 5}}, "Google Ads tool is missing name."},
        {"googleads_update_budget", QJsonObject{{"customer_id", "1"}, {"amount_micros", 5}, {"budget_resource_name", "campaignBudgets/7"}},
         "Google Ads tool received an invalid budget_resource_name."},
        {"googleads_update_budget", QJsonObject{{"customer_id", "1"}, {"amount_micros", 5}}, "Google Ads tool is missing budget_resource_name."},
        {"googleads_set_status", QJsonObject{{"customer_id", "1"}, {"status", "ENABLED"}, {"amount_micros", 5}}, "Google Ads tool is missing campaign_id."},
        {"googleads_create_ad_group", QJsonObject{{"customer_id", "1"}, {"campaign_id", "8"}}, "Google Ads tool is missing name."},
        {"googleads_create_ad", with(ad, "headlines", headlines(2)), "Google Ads tool received an invalid headlines."},
        {"googleads_create_ad", with(ad, "headlines", headlines(16)), "Google Ads tool received an invalid headlines."},
        {"googleads_create_ad", with(ad, "headlines", QJsonArray{"a", "b", QString(31, u'c')}), "Google Ads tool received an invalid headlines."},
        {"googleads_create_ad", with(ad, "descriptions", headlines(1)), "Google Ads tool received an invalid descriptions."},
        {"googleads_create_ad", with(ad, "descriptions", headlines(5)), "Google Ads tool received an invalid descriptions."},
        {"googleads_create_ad", with(ad, "descriptions", QJsonArray{"a", QString(91, u'd')}), "Google Ads tool received an invalid descriptions."},
        {"googleads_create_ad", with(ad, "final_url", "http://shop.example/"), "Google Ads tool received an invalid final_url."},
        {"googleads_create_ad", with(ad, "ad_group_resource_name", "customers/1//x"), "Google Ads tool received an invalid ad_group_resource_name."},
    };
    Harness h;
    answerMutates(h);
    // The arguments pass through JSON text because failure() takes a string. The temporary byte
    // array lives until the end of the whole expression, so the pointer from constData() is still
    // valid during the call.
    for (const auto& c : cases)
        EXPECT_EQ(h.failure(QString::fromLatin1(c.tool), QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).constData()),
                  PluginGatewayError::denied(QString::fromUtf8(c.expected)))
            << c.tool << " " << QJsonDocument(c.arguments).toJson(QJsonDocument::Compact).toStdString();
    // The host would have answered these requests with success, so an empty list shows that the
    // checks stopped them. For a campaign this matters most: a late check would leave a budget
    // behind in the account.
    EXPECT_TRUE(h.seen.isEmpty());
    // At the limits the same calls go through.
    EXPECT_TRUE(h.call("googleads_create_ad", with(with(ad, "headlines", headlines(15, 30)), "descriptions", headlines(4, 90))));
    // One character fewer than the refused name of 129, which pins the limit at exactly 128.
    EXPECT_TRUE(h.call("googleads_create_campaign", with(campaign, "name", QString(128, u'n'))));
}
