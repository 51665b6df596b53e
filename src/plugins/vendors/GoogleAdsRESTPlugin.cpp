/*
 * Serves the read side of the Google Ads tools, from tool records to HTTP exchange to JSON answer,
 * along with the dispatch that all the tools share. A call goes through callTool, which settles
 * the name and risk before it picks a handler; the handler checks its arguments, builds a URL and
 * hands both to request. From there Sender fetches the tokens, adds the headers, checks the URL
 * and sends, and the reply travels back through nested callbacks to one Finish. Failures leave at
 * the step where they arise, so a bad argument costs no token fetch and no network call. The tool
 * list is the sole state shared between calls and is not changed once built.
 */
#include "plugins/vendors/GoogleAdsRESTPlugin.h"

#include "plugins/PluginUpstreams.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qv {

namespace {

using Result = Expected<QJsonObject, PluginGatewayError>;

// Gives an argument error the gateway's denied form, with the sentence that names the argument, so
// the caller learns which one to correct. Handlers use it for argument errors only; a URL refusal
// already is a gateway error and is passed on as it stands.
PluginGatewayError argumentsRefused(const GoogleAdsToolArgsError& error)
{
    return PluginGatewayError::denied(error.description());
}

// Builds one JSON Schema entry. The type is plain ASCII, but descriptions go through fromUtf8
// because the texts hold characters such as ≤ and dashes, which a Latin-1 reading would garble.
QJsonObject property(const char* type, const char* description)
{
    return {{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("description"), QString::fromUtf8(description)}};
}

QJsonObject stringArray(const char* description)
{
    return {{QStringLiteral("type"), QStringLiteral("array")},
            {QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
            {QStringLiteral("description"), QString::fromUtf8(description)}};
}

// With hasRequired false the "required" key is left out altogether rather than written as an empty
// array. The account listing uses this, since its one argument is optional.
QJsonObject schema(const QJsonObject& properties, std::initializer_list<const char*> required, bool hasRequired = true)
{
    QJsonObject out{{QStringLiteral("type"), QStringLiteral("object")}, {QStringLiteral("properties"), properties}};
    if (hasRequired) {
        QJsonArray names;
        for (const char* name : required)
            names.append(QLatin1String(name));
        out.insert(QStringLiteral("required"), names);
    }
    return out;
}

// Pairs the description and schema table with names and hints by position, so the table, the
// GoogleAdsTool enumerators and the name table must keep one order.
QList<QJsonObject> buildToolList()
{
    const QJsonObject customerID = property("string", "Google Ads customer id, with or without dashes.");
    const QJsonObject loginID = property("string", "Manager (MCC) customer id, when the account is reached through one.");
    const QJsonObject micros = property("integer", "Daily budget in micros. 1 000 000 micros = 1 unit of the account currency.");
    const QJsonObject resourceName = property("string", "Full resource name, e.g. customers/1234567890/campaigns/9876543210.");
    const QJsonObject pageToken = property("string", "nextPageToken from a prior call.");
    const QJsonObject campaignID = property("string", "Numeric campaign id.");

    struct Tool {
        const char* description;
        QJsonObject inputSchema;
    };
    // Indexed by the enum value. Swapping two entries still compiles but publishes one tool's
    // schema under another's name. An entry too few compiles as well and leaves a null
    // description, while one too many is a compile error.
    const Tool tools[kGoogleAdsToolCount] = {
        {"List the Google Ads accounts this grant can reach. Start here — every other tool needs a customer_id.",
         schema({{"login_customer_id", loginID}}, {}, false)},
        {"Run a read-only GAQL query against one account. `query` must start with SELECT. Results are capped.",
         schema({{"customer_id", customerID},
                 {"query", property("string", "GAQL. Must start with SELECT.")},
                 {"limit", property("integer", "Row cap, default 25, max 200.")},
                 {"page_token", pageToken},
                 {"login_customer_id", loginID}},
                {"customer_id", "query"})},
        {"List campaigns for one account with status, channel, and budget. Optional `status` filter (ENABLED or PAUSED).",
         schema({{"customer_id", customerID},
                 {"status", property("string", "ENABLED or PAUSED.")},
                 {"limit", property("integer", "Row cap, default 50, max 200.")},
                 {"page_token", pageToken},
                 {"login_customer_id", loginID}},
                {"customer_id"})},
        {"Create a daily budget and a PAUSED search campaign. It cannot spend until someone enables it. Needs customer_id, name, and amount_micros.",
         schema({{"customer_id", customerID},
                 {"name", property("string", "Campaign name.")},
                 {"amount_micros", micros},
                 {"channel_type", property("string", "SEARCH (default) or DISPLAY.")},
                 {"login_customer_id", loginID}},
                {"customer_id", "name", "amount_micros"})},
        {"Enable or pause one campaign. Pass the campaign's current daily budget in amount_micros so the approval card can show the spend. Quorvantel pauses for approval — never enable without the builder's word.",
         schema({{"customer_id", customerID},
                 {"campaign_id", campaignID},
                 {"campaign_resource_name", resourceName},
                 {"status", property("string", "ENABLED or PAUSED.")},
                 {"amount_micros", property("integer", "The campaign's current daily budget in micros. Required so the approval card can show the spend.")},
                 {"login_customer_id", loginID}},
                {"customer_id", "status", "amount_micros"})},
        {"Change a campaign budget's daily amount. Needs customer_id, budget_resource_name, and amount_micros. Quorvantel pauses for approval.",
         schema({{"customer_id", customerID},
                 {"budget_resource_name", resourceName},
                 {"amount_micros", micros},
                 {"login_customer_id", loginID}},
                {"customer_id", "budget_resource_name", "amount_micros"})},
        {"Create a PAUSED ad group inside a campaign. Needs customer_id, campaign_id (or campaign_resource_name), and name.",
         schema({{"customer_id", customerID},
                 {"campaign_id", campaignID},
                 {"campaign_resource_name", resourceName},
                 {"name", property("string", "Ad group name.")},
                 {"cpc_bid_micros", property("integer", "Optional default CPC bid in micros.")},
                 {"login_customer_id", loginID}},
                {"customer_id", "name"})},
        {"Create a PAUSED responsive search ad. Needs ad_group_resource_name, final_url, 3–15 headlines (≤30 chars), and 2–4 descriptions (≤90 chars).",
         schema({{"customer_id", customerID},
                 {"ad_group_resource_name", resourceName},
                 {"final_url", property("string", "https landing page.")},
                 {"headlines", stringArray("3–15 headlines, each ≤30 characters.")},
                 {"descriptions", stringArray("2–4 descriptions, each ≤90 characters.")},
                 {"login_customer_id", loginID}},
                {"customer_id", "ad_group_resource_name", "final_url", "headlines", "descriptions"})},
    };
    QList<QJsonObject> list;
    for (int i = 0; i < kGoogleAdsToolCount; ++i) {
        // Read tools are told by position: listing, search and get_campaigns take places 0 to 2
        // and get true, create_campaign at 3 gets false. A new read tool placed after getCampaigns
        // would be announced as a write, so keep this in step with the safeRead cases of
        // classifyGoogleAdsTool.
        const bool read = i <= int(GoogleAdsTool::getCampaigns);
        list.append({{QStringLiteral("name"), googleAdsToolName(GoogleAdsTool(i))},
                     {QStringLiteral("description"), QString::fromUtf8(tools[i].description)},
                     {QStringLiteral("inputSchema"), tools[i].inputSchema},
                     {QStringLiteral("annotations"), QJsonObject{{QStringLiteral("readOnlyHint"), read},
                                                                 {QStringLiteral("destructiveHint"), false},
                                                                 {QStringLiteral("openWorldHint"), false}}}});
    }
    return list;
}

// A failed call's body, read only for the API's message.
QJsonObject lenientObject(const QByteArray& body)
{
    // Bytes that are not JSON, or JSON that is not an object, give an empty object here.
    // googleAdsErrorMessage then finds no "error" in it and the status's default sentence is used,
    // so an HTML error page does not hide the status.
    return QJsonDocument::fromJson(body).object();
}

} // namespace

// A null `tokens` is allowed and answered with the reconnect sentence in send. `transport` must
// not be null, because send calls it without a check.
GoogleAdsRESTPlugin::GoogleAdsRESTPlugin(std::shared_ptr<GoogleAdsAccessTokenProviding> tokens,
                                         std::shared_ptr<PluginHTTPTransport> transport, GoogleAdsAPI api)
    : tokens(std::move(tokens))
    , transport(std::move(transport))
    , api(std::move(api))
{
}

const QList<QJsonObject>& GoogleAdsRESTPlugin::toolList()
{
    // A function-local static is initialised once even when several threads arrive together, which
    // matters because calls may come from more than one thread.
    static const QList<QJsonObject> list = buildToolList();
    return list;
}

void GoogleAdsRESTPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    // Answers before returning, on the caller's stack, with a copy of the shared list.
    done(toolList());
}

// Turns a tool name and its arguments into one answer. Refusals by name or risk are given before
// this method returns; once a handler is chosen, both success and failure go through `finish`,
// which wraps them for the caller.
void GoogleAdsRESTPlugin::callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                                   std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    // googleAdsToolNamed compares whole names exactly, so the prefixes a caller may have added
    // must be gone before the lookup below.
    const QString toolName = normalizedGoogleAdsToolName(name);
    // The call is judged by what it carries: a call without arguments states no amount.
    const QJsonObject args = arguments.value_or(QJsonObject());
    // Passing the empty object matters for the spend tools. The classifier lets an absent optional
    // through as externalWrite, judging by name alone, but finds no amount in an empty object and
    // blocks. So googleads_set_status called without arguments stops here.
    const PluginToolRisk risk = classifyGoogleAdsTool(toolName, args);
    // Only blocked and unknown end the call. An externalWrite goes on to its handler, and approval
    // is not asked for in this method.
    if (risk.kind() == PluginToolRisk::Kind::blocked || risk.kind() == PluginToolRisk::Kind::unknown)
        return done(unexpected(PluginCallFailure(PluginGatewayError::denied(risk.reason()))));
    const std::optional<GoogleAdsTool> tool = googleAdsToolNamed(toolName);
    if (!tool)
        return done(unexpected(PluginCallFailure(PluginGatewayError::denied(kToolNotGrantedText))));

    // The answer comes back on this thread through a context of its own, which goes with it.
    auto* context = new QObject;
    // The single exit of a dispatched call, which also frees `context`. deleteLater is used
    // because this can run inside a delivery to that same object, and it takes effect once the
    // thread's event loop turns. A handler must call it exactly once: without a call the context
    // would stay alive and the caller would wait for good.
    Finish finish = [context, done = std::move(done)](Result result) {
        context->deleteLater();
        if (!result)
            return done(unexpected(PluginCallFailure(result.error())));
        done(jsonToolResult(*result));
    };
    // Handlers trust that name and risk are settled, and each checks its own arguments. `finish`
    // is moved in every branch, which is fine as just one runs. There is no default, so a new
    // enumerator needs a case here.
    switch (*tool) {
    case GoogleAdsTool::listCustomers:
        return listCustomers(args, context, std::move(finish));
    case GoogleAdsTool::search:
        return search(args, context, std::move(finish));
    case GoogleAdsTool::getCampaigns:
        return getCampaigns(args, context, std::move(finish));
    case GoogleAdsTool::createCampaign:
        return createCampaign(args, context, std::move(finish));
    case GoogleAdsTool::setStatus:
        return setStatus(args, context, std::move(finish));
    case GoogleAdsTool::updateBudget:
        return updateBudget(args, context, std::move(finish));
    case GoogleAdsTool::createAdGroup:
        return createAdGroup(args, context, std::move(finish));
    case GoogleAdsTool::createAd:
        return createAd(args, context, std::move(finish));
    }
}

void GoogleAdsRESTPlugin::request(const QString& url, const QByteArray& method, const std::optional<QJsonObject>& body,
                                  const std::optional<QString>& loginCustomerID, QObject* context, Reply done) const
{
    // The Sender is a temporary that is gone when this statement ends, long before a reply may
    // come. That works because send copies what it needs into its callbacks instead of holding on
    // to the Sender.
    sender().request(url, method, body, loginCustomerID, context, std::move(done));
}

void GoogleAdsRESTPlugin::Sender::request(const QString& url, const QByteArray& method, const std::optional<QJsonObject>& body,
                                          const std::optional<QString>& loginCustomerID, QObject* context, Reply done) const
{
    // Sorts the raw response: 200 and 201 must carry a JSON object, and any other status becomes
    // an error worded from the status and, where there is one, the API's message. A 204 would thus
    // count as a failure.
    send(url, method, body, loginCustomerID, context, [done](Expected<PinnedHttpResponse, PluginGatewayError> response) {
        if (!response)
            return done(unexpected(response.error()));
        if (response->status == 200 || response->status == 201)
            return done(googleAdsSuccessBody(response->body));
        done(unexpected(googleAdsStatusError(response->status, lenientObject(response->body))));
    });
}

// Runs in a fixed order: access token, developer token, headers, URL check, transport. The first
// failure ends it with one answer, and a response of any status counts as success here.
void GoogleAdsRESTPlugin::Sender::send(const QString& url, const QByteArray& method, const std::optional<QJsonObject>& body,
                                       const std::optional<QString>& loginCustomerID, QObject* context, RawReply done) const
{
    if (!tokens)
        return done(unexpected(PluginGatewayError::unavailable(QStringLiteral("Reconnect Google Ads on the Plugins screen."))));
    // The token request takes no context, so its callback holds a QPointer and looks before going
    // on. If the context has gone meanwhile, nothing is sent and `done` is not called. The
    // captures are copies, so neither the plugin nor the Sender has to outlive the wait.
    tokens->accessToken([tokens = tokens, transport = transport, policy = policy, url, method, body, loginCustomerID,
                         context = QPointer<QObject>(context), done](Expected<QString, PluginGatewayError> token) {
        if (!context)
            return;
        if (!token)
            return done(unexpected(token.error()));
        const Expected<QString, PluginGatewayError> developer = tokens->developerToken();
        if (!developer)
            return done(unexpected(developer.error()));
        PinnedHttpRequest http;
        http.method = method;
        http.url = url;
        http.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8()});
        http.headers.append({QByteArrayLiteral("developer-token"), developer->toUtf8()});
        http.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
        // A login id given with the call wins over the grant's own. When neither exists the header
        // is left out rather than sent empty.
        if (const std::optional<QString> login = loginCustomerID ? loginCustomerID : tokens->loginCustomerID())
            http.headers.append({QByteArrayLiteral("login-customer-id"), login->toUtf8()});
        // A GET passes no body and so gets no Content-Type either.
        if (body) {
            http.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
            http.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        }
        // Checked right before the handover, so a request carrying the tokens does not reach the
        // transport for a URL outside the policy. This also covers callers of send that did not
        // build their URL with googleAdsURL.
        if (auto refusal = PluginPinnedHTTP::validate(url, policy))
            return done(unexpected(std::move(*refusal)));
        transport->send(std::move(http), context, [done](PinnedHttpResult result) {
            if (!result)
                return done(unexpected(result.error().gatewayError()));
            done(std::move(*result));
        });
    });
}

// Lists the ids the grant reaches, reshaped so that a later call can use customerId directly. Only
// ids that accessibleCustomerIDs can read are listed, so `count` is the number of rows given here,
// and a grant with none gives an empty array and 0.
void GoogleAdsRESTPlugin::listCustomers(const QJsonObject& arguments, QObject* context, Finish done) const
{
    const auto url = googleAdsURL(api, QStringLiteral("customers:listAccessibleCustomers"));
    if (!url)
        return done(unexpected(url.error()));
    const auto login = loginCustomerIDArgument(arguments);
    if (!login)
        return done(unexpected(argumentsRefused(login.error())));
    request(*url, "GET", std::nullopt, *login, context, [done](Result answer) {
        if (!answer)
            return done(answer);
        QJsonArray customers;
        for (const QString& id : accessibleCustomerIDs(*answer)) {
            customers.append(QJsonObject{{QStringLiteral("customerId"), id},
                                         {QStringLiteral("resourceName"), QStringLiteral("customers/") + id}});
        }
        done(QJsonObject{{QStringLiteral("customers"), customers},
                         {QStringLiteral("count"), customers.size()},
                         {QStringLiteral("hint"),
                          QStringLiteral("Call googleads_get_campaigns or googleads_search with one of these customerId values.")}});
    });
}

// Runs the caller's own GAQL once it has passed the checks of googleAdsQueryArgument. Arguments
// are read in turn and the first bad one is the one reported.
void GoogleAdsRESTPlugin::search(const QJsonObject& arguments, QObject* context, Finish done) const
{
    const auto customer = customerIDArgument(arguments);
    if (!customer)
        return done(unexpected(argumentsRefused(customer.error())));
    const auto query = googleAdsQueryArgument(arguments);
    if (!query)
        return done(unexpected(argumentsRefused(query.error())));
    // The cap applies even when the query brings its own LIMIT. Without a `limit` argument, "...
    // LIMIT 500" becomes LIMIT 25; with `limit` 100 it becomes LIMIT 100, while "... LIMIT 10"
    // stays at 10.
    const QString limited = applyGAQLLimit(*query, rowCapArgument(arguments, 25));
    const auto pageToken = stringArgument(QStringLiteral("page_token"), arguments);
    const auto login = loginCustomerIDArgument(arguments);
    if (!login)
        return done(unexpected(argumentsRefused(login.error())));
    runSearch(*customer, limited, pageToken, *login, context, std::move(done));
}

void GoogleAdsRESTPlugin::getCampaigns(const QJsonObject& arguments, QObject* context, Finish done) const
{
    const auto customer = customerIDArgument(arguments);
    if (!customer)
        return done(unexpected(argumentsRefused(customer.error())));
    QString query = QStringLiteral(
        "SELECT campaign.id, campaign.name, campaign.status, campaign.advertising_channel_type, campaign.start_date, "
        "campaign.end_date, campaign_budget.id, campaign_budget.amount_micros, campaign_budget.resource_name FROM campaign");
    // Only the two known words are put into the query, never the caller's text as such, so the
    // argument cannot alter the GAQL. With another value the WHERE clause is left out and
    // campaigns of any status are listed.
    if (const auto status = stringArgument(QStringLiteral("status"), arguments)) {
        const QString upper = status->toUpper();
        if (upper == QLatin1String("ENABLED") || upper == QLatin1String("PAUSED"))
            query += QStringLiteral(" WHERE campaign.status = '") + upper + QStringLiteral("'");
    }
    // GAQL wants WHERE, ORDER BY and LIMIT in that order, and applyGAQLLimit appends at the end,
    // so the ordering has to be in place before the cap is applied.
    query += QStringLiteral(" ORDER BY campaign.id");
    query = applyGAQLLimit(query, rowCapArgument(arguments, 50));
    const auto pageToken = stringArgument(QStringLiteral("page_token"), arguments);
    const auto login = loginCustomerIDArgument(arguments);
    if (!login)
        return done(unexpected(argumentsRefused(login.error())));
    runSearch(*customer, query, pageToken, *login, context, std::move(done));
}

// Shared by search and getCampaigns, which have checked and capped the query by now. `customerID`
// must be the digits from customerIDArgument, as it goes into the URL path unescaped.
void GoogleAdsRESTPlugin::runSearch(const QString& customerID, const QString& query, const std::optional<QString>& pageToken,
                                    const std::optional<QString>& loginCustomerID, QObject* context, Finish done) const
{
    QJsonObject body{{QStringLiteral("query"), query}};
    // An empty token is treated like none and asks for the first page.
    if (pageToken && !pageToken->isEmpty())
        body.insert(QStringLiteral("pageToken"), *pageToken);
    const auto url = googleAdsURL(api, QStringLiteral("customers/") + customerID + QStringLiteral("/googleAds:search"));
    if (!url)
        return done(unexpected(url.error()));
    request(*url, "POST", body, loginCustomerID, context, [customerID, done](Result answer) {
        if (!answer)
            return done(answer);
        QJsonArray results;
        const QJsonValue given = answer->value(QLatin1String("results"));
        // Rows are taken all or none: one entry that is not an object, as in [{...}, 5], leaves
        // `results` empty. A missing or non-array "results" gives an empty array too, so the
        // caller finds the key in every successful answer.
        bool objects = given.isArray();
        for (const QJsonValue& row : given.toArray())
            objects = objects && row.isObject();
        if (objects)
            results = given.toArray();
        QJsonObject out{{QStringLiteral("customerId"), customerID}, {QStringLiteral("results"), results}};
        const QJsonValue next = answer->value(QLatin1String("nextPageToken"));
        // Present only when the API gave a string, so its absence tells the caller there is no
        // further page to ask for with page_token.
        if (next.isString())
            out.insert(QStringLiteral("nextPageToken"), next.toString());
        done(out);
    });
}

} // namespace qv
