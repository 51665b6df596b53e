/*
 * Posts JSON to Slack's Web API with a bot token, both to prove a pasted token and to run an
 * agent's tool calls. A tool call goes from its name to a SlackTool, through slackParameters for
 * argument checks, then through SlackClient::call, whose failures or reply object become the
 * result text. The connector takes the same client path with auth.test, after a local check of the
 * token's shape. The SlackTool value ties the pieces together: it indexes the name and method
 * table and its order separates reads from writes. Classification and the approval line work on
 * names and arguments alone and send nothing.
 */
#include "plugins/vendors/SlackPlugin.h"

#include "base/GraphemeText.h"
#include "plugins/PluginEndpointSettings.h"
#include "plugins/PluginRESTFrame.h"
#include "plugins/PluginToolPolicies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace qv {

using namespace Qt::StringLiterals;

namespace {

// Pairs the tool name an agent sees with the API method appended to the base URL.
struct SlackToolInfo {
    const char* name;
    const char* method;
};
// Indexed by the numeric value of SlackTool, so the rows must stay in enum order. A row out of
// place would send one tool's call to another tool's method without any error.
constexpr SlackToolInfo kToolInfo[] = {
    {"slack_auth_test", "auth.test"},
    {"slack_users_info", "users.info"},
    {"slack_users_list", "users.list"},
    {"slack_conversations_list", "conversations.list"},
    {"slack_conversations_history", "conversations.history"},
    {"slack_search_messages", "search.messages"},
    {"slack_post_message", "chat.postMessage"},
    {"slack_update_message", "chat.update"},
    {"slack_add_reaction", "reactions.add"},
    {"slack_create_channel", "conversations.create"},
    {"slack_invite", "conversations.invite"},
    {"slack_delete_message", "chat.delete"},
};

// Counted in whole characters by messageText. The refusal text and the tool descriptions spell out
// the same 40,000, so they change together.
constexpr qsizetype kTextLimit = 40000;
// Caps the reply text handed to the agent, measured after serialization in slackResultText.
constexpr qsizetype kResultCharacterLimit = 65536;

// Serves both a client without a transport and a transfer that failed.
const QString kUnreachableText = u"Couldn't reach Slack. Check the network and try again."_s;
// Shared by HTTP 429 in the client and the "ratelimited" code in a reply body, so both forms of
// rate limiting read alike to the agent.
const QString kRateLimitedText = u"Slack rate-limited this request. Wait a moment and try again."_s;
const QString kNonJSONText = u"Slack gave a non-JSON response."_s;

// A missing key, null, number or object gives an empty string, so callers need to test only for
// empty. Whitespace alone also counts as empty.
QString trimmedString(const QJsonValue& value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

// Error codes that mean the token itself is no good. slackRejection and slackErrorText share this
// list, and slackRejection adds "account_inactive" on its own side.
bool isTokenCode(const QString& code)
{
    return code == "invalid_auth"_L1 || code == "not_authed"_L1 || code == "token_revoked"_L1 || code == "token_expired"_L1;
}

} // namespace

// Neither lookup checks its index: the argument has to be one of the enum's values, each with a
// row in kToolInfo.
QString slackToolName(SlackTool tool) { return QString::fromLatin1(kToolInfo[size_t(tool)].name); }
QString slackMethod(SlackTool tool) { return QString::fromLatin1(kToolInfo[size_t(tool)].method); }

// Exact, case-sensitive match over kSlackTools. "slack_invite" is found, while "Slack_Invite" or
// the method name "conversations.invite" gives nullopt, which callTool turns into a refusal.
std::optional<SlackTool> slackToolNamed(const QString& name)
{
    for (SlackTool tool : kSlackTools) {
        if (name == QLatin1String(kToolInfo[size_t(tool)].name))
            return tool;
    }
    return std::nullopt;
}

// ---- Settings ------------------------------------------------------------------------------

SlackSettings SlackSettings::fromEndpoints(const PluginEndpointSettings& endpoints)
{
    // A role or text absent from the endpoint settings leaves an empty string instead of failing
    // here. The code that uses these fields handles empty: policy() leaves out empty hosts, and
    // checkedSlackBotToken treats an empty prefix as matching nothing.
    const QMap<QString, QString> hosts = endpoints.hostsByRole(PluginID::slack);
    const auto text = [&](const char* name) { return endpoints.keyCheckText(PluginID::slack, QString::fromLatin1(name)).value_or(QString()); };
    SlackSettings settings;
    settings.apiHost = hosts.value(u"main"_s);
    settings.wwwHost = hosts.value(u"www"_s);
    settings.appHost = hosts.value(u"webAPI"_s);
    settings.botTokenPrefix = text("botTokenPrefix");
    settings.userTokenPrefix = text("userTokenPrefix");
    settings.appTokenPrefix = text("appTokenPrefix");
    settings.refreshTokenPrefix = text("refreshTokenPrefix");
    settings.sessionTokenPrefix = text("sessionTokenPrefix");
    return settings;
}

const SlackSettings& SlackSettings::application()
{
    // Built on the first call and kept for the life of the process, so later changes to the
    // endpoint settings do not show here. Initialization of a local static is thread-safe.
    static const SlackSettings settings = fromEndpoints(PluginEndpointSettings::shared());
    return settings;
}

QString SlackSettings::apiBase() const
{
    const QString port = apiPort ? u":"_s + QString::number(*apiPort) : QString();
    return u"https://"_s + apiHost + port + u"/api/"_s;
}

PluginPinnedHTTP::Policy SlackSettings::policy() const
{
    // Hosts and URL prefixes are separate lists. The app host is allowed as a host but gets no API
    // prefix, and this code otherwise uses it only in messages that tell the user where to find a
    // token.
    PluginPinnedHTTP::Policy policy;
    for (const QString& host : {apiHost, wwwHost, appHost}) {
        if (!host.isEmpty())
            policy.allowedHosts.append(host);
    }
    if (!apiHost.isEmpty())
        policy.allowedPrefixes.append(apiBase());
    if (!wwwHost.isEmpty())
        policy.allowedPrefixes.append(u"https://"_s + wwwHost + u"/api/"_s);
    // Passes on the same optional port that apiBase() puts in the URL; unset stays unset.
    policy.loopbackPort = apiPort;
    return policy;
}

// ---- Client --------------------------------------------------------------------------------

QString slackFailureText(const SlackFailure& failure)
{
    // Connection and gateway failures carry their own sentence. The remaining alternative, an
    // unreadable reply, gets a fixed sentence and its parser detail is left out; callTool picks
    // that detail up itself before it gets here.
    if (const auto* connection = std::get_if<PluginConnectionError>(&failure))
        return connection->description();
    if (const auto* gateway = std::get_if<PluginGatewayError>(&failure))
        return gateway->description();
    return kNonJSONText;
}

SlackClient SlackClient::standard()
{
    // The transport's policy is built from the same settings the client keeps, so the check in
    // call() and the transport's own policy agree on hosts and prefixes.
    const SlackSettings& settings = SlackSettings::application();
    return {settings, std::make_shared<PinnedPluginTransport>(settings.policy())};
}

// Turns a refusal into a connection error of the rejected kind. With status 200, "missing_scope"
// gives "Slack refused the request (missing_scope).", while "token_revoked" gives the advice to
// check the token. A reply without a code also gets the token advice, which is what call() relies
// on when it passes an empty object for 401 and 403.
PluginConnectionError slackRejection(const QJsonObject& reply, int status, const SlackSettings& settings)
{
    const QString code = trimmedString(reply.value(u"error"_s));
    const bool tokenCode = isTokenCode(code) || code == "account_inactive"_L1;
    if (!tokenCode && status != 401 && status != 403 && !code.isEmpty())
        return PluginConnectionError::rejected(u"Slack refused the request ("_s + code + u")."_s);
    return PluginConnectionError::rejected(u"Slack rejected this token. Check it at "_s + settings.appHost
                                           + u" \u2192 Your Apps \u2192 OAuth & Permissions."_s);
}

// Sends one POST and hands `done` either the reply object or a failure. A refused URL or a null
// transport answers synchronously, before this returns, so callers must have their state ready
// first. An object with "ok": false is still a success at this level; judging it is left to the
// caller.
void SlackClient::call(SlackTool tool, const QString& token, const QJsonObject& parameters, QObject* context, Reply done) const
{
    PinnedHttpRequest request;
    request.method = "POST";
    request.body = parameters.isEmpty() ? QByteArray("{}") : QJsonDocument(parameters).toJson(QJsonDocument::Compact);
    // The URL holds just the base and method. Arguments travel in the JSON body and the token in
    // the Authorization header.
    request.url = settings.apiBase() + slackMethod(tool);
    // Text that is no URL goes nowhere: the pinned check refuses a file URL.
    if (!QUrl(request.url, QUrl::StrictMode).isValid())
        request.url = u"file:///invalid-slack-api"_s;
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()},
                       {"Content-Type", "application/json; charset=utf-8"},
                       {"Accept", "application/json"}};
    // Checked before the transport is touched, so a URL outside the policy never reaches it. The
    // substituted file URL above ends here too.
    if (std::optional<PluginGatewayError> refusal = PluginPinnedHTTP::validate(request.url, settings.policy()))
        return done(unexpected(SlackFailure(std::move(*refusal))));
    if (!transport)
        return done(unexpected(SlackFailure(PluginConnectionError::unreachable(kUnreachableText))));

    // The reply may come after this client object is gone, so the lambda holds its own copy of the
    // settings instead of `this`.
    const SlackSettings copy = settings;
    transport->send(std::move(request), context, [copy, done = std::move(done)](PinnedHttpResult result) {
        if (!result) {
            // A refused hop keeps its words; a failed transfer is the network's.
            if (result.error().kind == PinnedHttpFailure::Kind::denied)
                return done(unexpected(SlackFailure(result.error().gatewayError())));
            return done(unexpected(SlackFailure(PluginConnectionError::unreachable(kUnreachableText))));
        }
        // The status is judged before the body is read. An HTTP error page is therefore reported
        // by its status and not as bad JSON.
        const PinnedHttpResponse& response = result.value();
        const int status = response.status;
        // The body is ignored here: an empty object has no error code, so slackRejection gives the
        // token advice whatever Slack sent along.
        if (status == 401 || status == 403)
            return done(unexpected(SlackFailure(slackRejection(QJsonObject(), status, copy))));
        if (status == 429)
            return done(unexpected(SlackFailure(PluginConnectionError::unreachable(kRateLimitedText))));
        if (status < 200 || status > 299)
            return done(unexpected(SlackFailure(PluginConnectionError::unreachable(
                u"Slack returned HTTP "_s + QString::number(status) + u". Try again in a moment."_s))));
        // A 2xx without a body counts as success. Supplying "ok": true lets both callers test the
        // same key as for a real reply.
        if (response.body.isEmpty())
            return done(QJsonObject{{u"ok"_s, true}});
        // Wrapped in an array so that a top-level scalar parses and can be told from no JSON.
        QJsonParseError error{};
        // Three outcomes follow. A body of {"ok":true} becomes a one-element array and is
        // unwrapped below. A body of 5 also parses, but is no object and gets the non-JSON
        // sentence. Text such as <html> fails to parse and becomes an unreadable reply with the
        // parser's message, as do two values separated by a comma, which make an array of size 2.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + response.body + "]", &error);
        if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
            return done(unexpected(SlackFailure(SlackUnreadableReply{
                error.error != QJsonParseError::NoError ? error.errorString() : u"more than one JSON value"_s})));
        const QJsonValue value = wrapped.array().first();
        if (!value.isObject())
            return done(unexpected(SlackFailure(PluginConnectionError::unreachable(kNonJSONText))));
        done(value.toObject());
    });
}

// ---- Connector -----------------------------------------------------------------------------

Expected<QString, PluginConnectionError> checkedSlackBotToken(const QString& pasted, const SlackSettings& settings)
{
    // Checks the shape of the token locally, so an obviously wrong paste costs no request. The
    // trimmed text is what is returned and later sent, since pasted keys often carry a newline or
    // spaces.
    const QString token = pasted.trimmed();
    // The empty test is needed because QString::startsWith("") is true. An unset user prefix would
    // otherwise claim every paste as a user token. For the bot prefix it works the other way: if
    // that is unset, no token is accepted.
    const auto startsWith = [&](const QString& prefix) { return !prefix.isEmpty() && token.startsWith(prefix); };
    // Tested ahead of the general refusal so that a user token gets its own explanation instead of
    // the plain request for a bot token.
    if (startsWith(settings.userTokenPrefix))
        return unexpected(PluginConnectionError::rejected(u"User tokens ("_s + settings.userTokenPrefix
                                                          + u") are not supported in this release. Paste a Bot User OAuth Token ("_s
                                                          + settings.botTokenPrefix + u")."_s));
    // The length, at least 20 UTF-16 units after trimming, includes the prefix. It catches a bare
    // or cut-off prefix; whether the token works is left to auth.test.
    if (startsWith(settings.appTokenPrefix) || startsWith(settings.refreshTokenPrefix) || startsWith(settings.sessionTokenPrefix)
        || !startsWith(settings.botTokenPrefix) || token.size() < 20)
        return unexpected(PluginConnectionError::rejected(u"Paste a Bot User OAuth Token ("_s + settings.botTokenPrefix + u") from "_s
                                                          + settings.appHost + u" \u2192 Your Apps \u2192 OAuth & Permissions."_s));
    return token;
}

// Names the account after the team, with the user and team id as detail. For team "Acme", user
// "bot" and team_id "T1" the detail is "bot · T1"; with one of the two missing, the other stands
// without a separator. The fallbacks keep both fields non-empty even for the bare "ok": true of an
// empty reply.
PluginAccount slackAccount(const QJsonObject& authTest)
{
    const QString team = trimmedString(authTest.value(u"team"_s));
    QStringList detail;
    for (const char* key : {"user", "team_id"}) {
        const QString value = trimmedString(authTest.value(QLatin1String(key)));
        if (!value.isEmpty())
            detail.append(value);
    }
    return PluginAccount{team.isEmpty() ? u"Slack workspace"_s : team,
                         detail.isEmpty() ? u"Connected through Quorvantel"_s : detail.join(u" \u00B7 "_s)};
}

SlackConnector::SlackConnector(SlackClient client)
    : client(std::move(client))
{
}

// A token of the wrong shape is answered before this returns. Otherwise the reply follows the
// auth.test call, with the client's member context as the receiver.
void SlackConnector::check(const QString& pastedKey, PluginConnectReply reply)
{
    const auto token = checkedSlackBotToken(pastedKey, client.settings);
    if (!token)
        return reply(unexpected(token.error()));
    client.call(SlackTool::authTest, *token, QJsonObject(), &m_context,
                [settings = client.settings, reply = std::move(reply)](Expected<QJsonObject, SlackFailure> answer) {
                    // PluginConnectReply carries connection errors alone, so a gateway refusal or
                    // an unreadable reply is recast as unreachable, keeping its sentence.
                    if (!answer) {
                        if (const auto* connection = std::get_if<PluginConnectionError>(&answer.error()))
                            return reply(unexpected(*connection));
                        return reply(unexpected(PluginConnectionError::unreachable(slackFailureText(answer.error()))));
                    }
                    // Stricter than callTool: a missing or non-boolean "ok" counts as a rejection
                    // here, because an account may be recorded only on a clear yes. The 200 makes
                    // slackRejection decide by the error code alone.
                    if (answer->value(u"ok"_s) != QJsonValue(true))
                        return reply(unexpected(slackRejection(*answer, 200, settings)));
                    reply(slackAccount(*answer));
                });
}

// ---- Tools ---------------------------------------------------------------------------------

namespace {

// One argument of a tool's input schema. The strings are not owned, so they must outlive the
// descriptor call, as literals do.
struct Property {
    const char* name;
    const char* type;
    const char* description;
    bool required = false;
};

// Builds one tool's listing with a JSON Schema for its arguments. The schema only informs the
// agent; slackParameters is what enforces required arguments, so the two must be kept in step.
QJsonObject descriptor(SlackTool tool, const char* description, std::initializer_list<Property> properties)
{
    QJsonObject schemaProperties;
    QJsonArray required;
    for (const Property& property : properties) {
        schemaProperties.insert(QString::fromUtf8(property.name),
                                QJsonObject{{u"type"_s, QString::fromUtf8(property.type)},
                                            {u"description"_s, QString::fromUtf8(property.description)}});
        if (property.required)
            required.append(QString::fromUtf8(property.name));
    }
    // Relies on enum order: searchMessages must stay the last read. A write placed before it would
    // be announced as read-only, and a read placed after it as a write.
    const bool read = tool <= SlackTool::searchMessages;
    return QJsonObject{
        {u"name"_s, slackToolName(tool)},
        {u"description"_s, QString::fromUtf8(description)},
        {u"inputSchema"_s, QJsonObject{{u"type"_s, u"object"_s}, {u"properties"_s, schemaProperties}, {u"required"_s, required}}},
        {u"annotations"_s, QJsonObject{{u"readOnlyHint"_s, read},
                                       {u"destructiveHint"_s, tool == SlackTool::deleteMessage},
                                       {u"openWorldHint"_s, true}}},
    };
}

// Shared by the paged lists. conversations.history declares its own limit because its maximum is
// 50 and not 100.
const Property kCursor{"cursor", "string", "Pagination cursor from a previous page."};
const Property kPageLimit{"limit", "integer", "1\u2013100. Defaults to 20."};

// The sentence tells the agent what to add: for "user" it reads "Pass user=.".
PluginGatewayError missing(const char* name)
{
    return PluginGatewayError::denied(u"Pass "_s + QLatin1String(name) + u"=."_s);
}

// A required string, or the fault naming it.
Expected<QString, PluginGatewayError> required(const QJsonObject& arguments, const char* name)
{
    if (std::optional<QString> value = pluginStringArgument(arguments, QLatin1String(name)))
        return *value;
    return unexpected(missing(name));
}

// Accepts a JSON boolean or the words below in any case, so "YES" is true. Anything else,
// including a JSON number, an unknown word or a string with spaces around it, takes the fallback
// and raises no fault.
bool booleanArgument(const QJsonObject& arguments, const char* name, bool fallback)
{
    const QJsonValue value = arguments.value(QLatin1String(name));
    if (value.isBool())
        return value.toBool();
    if (!value.isString())
        return fallback;
    const QString text = value.toString().toLower();
    if (text == "true"_L1 || text == "1"_L1 || text == "yes"_L1)
        return true;
    if (text == "false"_L1 || text == "0"_L1 || text == "no"_L1)
        return false;
    return fallback;
}

// Leaves the key out entirely when there is no value, so Slack applies its own default instead of
// receiving an empty string.
void addIfPresent(QJsonObject& parameters, const QJsonObject& arguments, const char* name)
{
    if (std::optional<QString> value = pluginStringArgument(arguments, QLatin1String(name)))
        parameters.insert(QLatin1String(name), *value);
}

// The text of a post or an edit: counted in whole characters, only as far as the limit.
Expected<QString, PluginGatewayError> messageText(const QJsonObject& arguments)
{
    // Missing text is reported as "Pass text=." before any length is looked at.
    auto text = required(arguments, "text");
    if (!text)
        return text;
    // prefixLength is compared with size() in the string's own units: a result short of the full
    // size means characters remain past the limit. The text is refused and not cut, so a message
    // is never posted in part.
    if (GraphemeText::prefixLength(*text, kTextLimit) < text->size())
        return unexpected(PluginGatewayError::denied(u"text must be 1\u201340,000 characters."_s));
    return text;
}

// Lowercase ASCII letters, digits, hyphen and underscore, 1 to 80 long. "team-1" passes and "Team"
// fails on its first letter. Since accepted names are pure ASCII, size() in UTF-16 units equals
// the character count.
bool isChannelName(const QString& name)
{
    if (name.isEmpty() || name.size() > 80)
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_'))
            return false;
    }
    return true;
}

} // namespace

// Ranges and defaults quoted in these texts repeat those applied in slackParameters, and the
// argument names must match the keys read there.
QList<QJsonObject> slackToolDescriptors()
{
    using T = SlackTool;
    return {
        descriptor(T::authTest, "Prove the connected Slack bot and return workspace identity.", {}),
        descriptor(T::usersInfo, "Look up one Slack user by id. Channel content is private \u2014 do not copy profiles into memory.",
                   {{"user", "string", "User id (U\u2026 or W\u2026).", true}}),
        descriptor(T::usersList, "List workspace users, page at a time (max 100). Do not dump the directory into memory.",
                   {kPageLimit, kCursor}),
        descriptor(T::conversationsList,
                   "List channels the bot can see. Private channels stay private \u2014 do not dump the list into memory.",
                   {{"types", "string", "Comma-separated: public_channel, private_channel, mpim, im."},
                    kPageLimit,
                    kCursor,
                    {"exclude_archived", "boolean", "Defaults to true."}}),
        descriptor(T::conversationsHistory,
                   "Read recent messages in one channel (max 50). Channel content is private. Quote one fact; do not dump "
                   "history into memory.",
                   {{"channel", "string", "Channel id (C\u2026, G\u2026, or D\u2026).", true},
                    {"limit", "integer", "1\u201350. Defaults to 20."},
                    kCursor,
                    {"oldest", "string", "Oldest ts to include."},
                    {"latest", "string", "Latest ts to include."}}),
        descriptor(T::searchMessages,
                   "Search messages. Bot tokens often lack search:read and return not_allowed_token_type. Channel content is private.",
                   {{"query", "string", "Slack search query.", true}, {"count", "integer", "1\u201320. Defaults to 10."}}),
        descriptor(T::postMessage,
                   "Post a message to a channel. Never auto-post. Do not paste secrets. Quorvantel pauses for approval.",
                   {{"channel", "string", "Channel id or #name.", true},
                    {"text", "string", "Message text. 1\u201340,000 characters.", true},
                    {"thread_ts", "string", "Parent ts to reply in a thread."}}),
        descriptor(T::updateMessage, "Edit a message this bot posted. Quorvantel pauses for approval.",
                   {{"channel", "string", "Channel id.", true},
                    {"ts", "string", "Message ts to edit.", true},
                    {"text", "string", "Replacement text. 1\u201340,000 characters.", true}}),
        descriptor(T::addReaction, "Add an emoji reaction to a message. Quorvantel pauses for approval.",
                   {{"channel", "string", "Channel id.", true},
                    {"timestamp", "string", "Message ts.", true},
                    {"name", "string", "Emoji name without colons, e.g. thumbsup.", true}}),
        descriptor(T::createChannel, "Create a channel. Lowercase name, no spaces. Quorvantel pauses for approval.",
                   {{"name", "string", "Channel name: lowercase letters, numbers, hyphens. 1\u201380.", true},
                    {"is_private", "boolean", "Defaults to false (public)."}}),
        descriptor(T::invite,
                   "Invite users to a channel. users is a comma-separated list of user ids. Quorvantel pauses for approval.",
                   {{"channel", "string", "Channel id.", true}, {"users", "string", "Comma-separated user ids (U\u2026).", true}}),
        descriptor(T::deleteMessage, "Delete a message. Cannot be undone from Quorvantel. Quorvantel pauses for approval.",
                   {{"channel", "string", "Channel id.", true}, {"ts", "string", "Message ts to delete.", true}}),
    };
}

// Builds the request body from the agent's arguments. Keys are copied one by one, so an argument
// the tool does not declare is dropped and does not reach Slack. The first fault found ends the
// work and is returned in place of the parameters.
Expected<QJsonObject, PluginGatewayError> slackParameters(SlackTool tool, const QJsonObject& arguments)
{
    QJsonObject parameters;
    // Required strings are read in the order given; the first one missing is the fault.
    const auto take = [&](std::initializer_list<const char*> names) -> std::optional<PluginGatewayError> {
        for (const char* name : names) {
            auto value = required(arguments, name);
            if (!value)
                return value.error();
            parameters.insert(QLatin1String(name), *value);
        }
        return std::nullopt;
    };
    // The lower bound is 1 throughout; the fallback and the upper bound vary by tool. The reader
    // always yields a number, so the key is always sent.
    const auto limit = [&](const char* name, int64_t fallback, int64_t high) {
        parameters.insert(QLatin1String(name), qint64(pluginIntegerArgument(arguments, QLatin1String(name), fallback, 1, high)));
    };
    std::optional<PluginGatewayError> fault;
    switch (tool) {
    case SlackTool::authTest:
        break;
    case SlackTool::usersInfo:
        fault = take({"user"});
        break;
    case SlackTool::usersList:
        limit("limit", 20, 100);
        addIfPresent(parameters, arguments, "cursor");
        break;
    case SlackTool::conversationsList:
        // Without "types" the request asks for both public and private channels, leaving out
        // direct messages unless the agent names them.
        parameters.insert(u"types"_s, pluginStringArgument(arguments, u"types"_s).value_or(u"public_channel,private_channel"_s));
        limit("limit", 20, 100);
        parameters.insert(u"exclude_archived"_s, booleanArgument(arguments, "exclude_archived", true));
        addIfPresent(parameters, arguments, "cursor");
        break;
    case SlackTool::conversationsHistory:
        // The extra parentheses mark an intended assignment: the fault is stored and tested at
        // once. Breaking leads to the shared return after the switch.
        if ((fault = take({"channel"})))
            break;
        limit("limit", 20, 50);
        for (const char* name : {"cursor", "oldest", "latest"})
            addIfPresent(parameters, arguments, name);
        break;
    case SlackTool::searchMessages:
        if ((fault = take({"query"})))
            break;
        limit("count", 10, 20);
        break;
    case SlackTool::postMessage:
    case SlackTool::updateMessage: {
        // Text is read before the channel, so a call that lacks both is told about the text first.
        const auto text = messageText(arguments);
        if (!text)
            return unexpected(text.error());
        parameters.insert(u"text"_s, *text);
        // An edit also needs the "ts" of the message it replaces. A post has none yet and may
        // carry the optional "thread_ts" instead.
        if ((fault = tool == SlackTool::postMessage ? take({"channel"}) : take({"channel", "ts"})))
            break;
        if (tool == SlackTool::postMessage)
            addIfPresent(parameters, arguments, "thread_ts");
        break;
    }
    case SlackTool::addReaction: {
        if ((fault = take({"channel", "timestamp"})))
            break;
        auto name = required(arguments, "name");
        if (!name)
            return unexpected(name.error());
        // Agents often write an emoji as ":thumbsup:", but the tool takes the bare name. For that
        // text start stops at 1 and end at 9, so mid(1, 8) gives "thumbsup". Colons inside the
        // name stay.
        qsizetype start = 0;
        qsizetype end = name->size();
        while (start < end && name->at(start) == u':')
            ++start;
        while (end > start && name->at(end - 1) == u':')
            --end;
        parameters.insert(u"name"_s, name->mid(start, end - start));
        break;
    }
    case SlackTool::createChannel: {
        auto name = required(arguments, "name");
        if (!name)
            return unexpected(name.error());
        // Refused here with the naming rule spelled out; the name is not lowercased or otherwise
        // repaired, so the agent chooses the corrected one.
        if (!isChannelName(*name))
            return unexpected(PluginGatewayError::denied(u"Channel names are lowercase letters, numbers, hyphens, and underscores (1\u201380)."_s));
        parameters.insert(u"name"_s, *name);
        parameters.insert(u"is_private"_s, booleanArgument(arguments, "is_private", false));
        break;
    }
    case SlackTool::invite:
        fault = take({"channel", "users"});
        break;
    case SlackTool::deleteMessage:
        fault = take({"channel", "ts"});
        break;
    }
    // Faults stored by take() leave here. Parameters gathered before the fault are discarded with
    // the local object.
    if (fault)
        return unexpected(std::move(*fault));
    return parameters;
}

// Words for a tool call that Slack answered with "ok": false. Known codes get a next step; another
// code is quoted, as in "Slack refused this request (is_archived).". The connector uses
// slackRejection instead, whose advice suits someone pasting a token.
QString slackErrorText(const QJsonObject& reply)
{
    const QString code = trimmedString(reply.value(u"error"_s));
    if (code.isEmpty())
        return u"Slack refused this request."_s;
    if (code == "not_allowed_token_type"_L1)
        return u"This Slack method needs a user token; this connection is a bot token."_s;
    if (code == "missing_scope"_L1)
        return u"This Slack app is missing a required scope. Add it under OAuth & Permissions and reinstall."_s;
    if (code == "channel_not_found"_L1)
        return u"Slack could not find that channel. Invite the bot or pass a channel id (C\u2026)."_s;
    if (code == "not_in_channel"_L1)
        return u"The Slack bot is not in that channel. Invite it first."_s;
    if (isTokenCode(code))
        return u"Slack rejected this token. Reconnect Slack on the Plugins screen."_s;
    if (code == "ratelimited"_L1)
        return kRateLimitedText;
    return u"Slack refused this request ("_s + code + u")."_s;
}

QString slackResultText(const QJsonObject& reply)
{
    // QJsonObject keeps its keys sorted, so the compact form is already in key order.
    const QString text = QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    // The cut is made on the serialized text, so an over-long reply ends in an ellipsis and no
    // longer parses as JSON.
    return GraphemeText::truncated(text, kResultCharacterLimit, u"\u2026");
}

void SlackRESTPlugin::listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done)
{
    done(slackToolDescriptors());
}

// Runs one tool call. Faults the agent can act on, such as bad arguments, a network failure or a
// refusal by Slack, come back as an error result with text. An ungranted name or an unreadable
// reply comes back as a call failure.
void SlackRESTPlugin::callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                               std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done)
{
    const std::optional<SlackTool> tool = slackToolNamed(name);
    if (!tool)
        return done(unexpected(PluginCallFailure(PluginGatewayError::denied(u"That Slack tool is not granted to this agent session."_s))));
    // Absent arguments are treated as an empty object, so slack_auth_test works without them and
    // other tools report the first required argument.
    const auto parameters = slackParameters(*tool, arguments.value_or(QJsonObject()));
    if (!parameters)
        return done(MCPCallToolResult::text(parameters.error().description(), true));

    // The reply comes back on this thread through a context of its own, which goes with it.
    auto* context = new QObject;
    client.call(*tool, token, *parameters, context, [context, done = std::move(done)](Expected<QJsonObject, SlackFailure> reply) {
        // Deletion waits for the event loop, so the context outlives this callback, including when
        // call() answers synchronously. It comes first so that the early returns below do not leak
        // the context.
        context->deleteLater();
        if (!reply) {
            if (const auto* unreadable = std::get_if<SlackUnreadableReply>(&reply.error()))
                return done(unexpected(PluginCallFailure(PluginUpstreamError{unreadable->detail})));
            return done(MCPCallToolResult::text(slackFailureText(reply.error()), true));
        }
        // Only an explicit false is a refusal. A reply object without "ok" is passed on as a
        // result.
        if (reply->value(u"ok"_s) == QJsonValue(false))
            return done(MCPCallToolResult::text(slackErrorText(*reply), true));
        done(MCPCallToolResult::text(slackResultText(*reply)));
    });
}

// There is nothing to close here, so completion is reported at once; an empty callback is allowed.
void SlackRESTPlugin::shutdown(std::function<void()> done)
{
    if (done)
        done();
}

// ---- Policy --------------------------------------------------------------------------------

PluginToolRisk classifySlackTool(const QString& toolName)
{
    // Lowercasing comes before the comparisons, which is why the tables below hold
    // "chat.postmessage" and not "chat.postMessage".
    QString name = toolName.toLower();
    // "slack__" has to come last, since the longer prefixes end in it. Removed first, it would
    // turn "mcp__slack__slack_invite" into "mcp__slack_invite", which matches nothing; in this
    // order the name becomes "slack_invite".
    for (const char* prefix : {"mcp__quorvantel_plugins__slack__", "mcp__slack__", "slack__"})
        name.remove(QLatin1String(prefix));
    if (name.contains("files"_L1) && name.contains("delete"_L1))
        return PluginToolRisk::blocked(u"Bulk file deletion is blocked in this release."_s);
    // Matches anywhere in the name and runs before the tables, so "admin.users.list" is blocked
    // although it looks like a read.
    for (const char* fragment : {"admin", "billing", "checkout", "payment", "subscribe", "revoke", "deactivate"}) {
        if (name.contains(QLatin1String(fragment)))
            return PluginToolRisk::blocked(
                u"Workspace admin, billing, token revoke, and user deactivation are blocked in this release."_s);
    }
    static const QSet<QString> reads = {
        u"slack_auth_test"_s, u"auth.test"_s, u"auth_test"_s, u"slack_users_info"_s, u"users.info"_s, u"users_info"_s,
        u"slack_users_list"_s, u"users.list"_s, u"users_list"_s, u"slack_conversations_list"_s, u"conversations.list"_s,
        u"conversations_list"_s, u"slack_conversations_history"_s, u"conversations.history"_s, u"conversations_history"_s,
        u"slack_search_messages"_s, u"search.messages"_s, u"search_messages"_s, u"search"_s,
    };
    // Whole-name match: "users.list" is a read, but "users.list.all" falls through to unknown.
    if (reads.contains(name))
        return PluginToolRisk::safeRead();
    struct Write {
        std::initializer_list<const char*> names;
        const char* reason;
    };
    static const Write writes[] = {
        {{"slack_post_message", "chat.postmessage", "chat_postmessage", "post_message"},
         "Posts a message to a Slack channel. Quorvantel will pause for approval."},
        {{"slack_update_message", "chat.update", "chat_update", "update_message"}, "Edits a Slack message. Quorvantel will pause for approval."},
        {{"slack_add_reaction", "reactions.add", "reactions_add", "add_reaction"}, "Adds an emoji reaction. Quorvantel will pause for approval."},
        {{"slack_create_channel", "conversations.create", "conversations_create", "create_channel"},
         "Creates a Slack channel. Quorvantel will pause for approval."},
        {{"slack_invite", "conversations.invite", "conversations_invite"},
         "Invites people to a Slack channel. Quorvantel will pause for approval."},
        {{"slack_delete_message", "chat.delete", "chat_delete", "delete_message"},
         "Deletes a Slack message. This cannot be undone from Quorvantel. Quorvantel will pause for approval."},
    };
    for (const Write& write : writes) {
        for (const char* listed : write.names) {
            if (name == QLatin1String(listed))
                return PluginToolRisk::externalWrite(QString::fromLatin1(write.reason));
        }
    }
    return PluginToolRisk::unknown(u"Slack has not classified this action as a proven read."_s);
}

// Builds the short line of an approval from selected arguments in a fixed order, whatever their
// order in the call. {"text":"hi","channel":"C1"} gives "channel: C1 · text: hi". Arguments that
// are no object, or hold none of these keys with a usable value, give nullopt.
std::optional<QString> slackApprovalSummary(const QJsonValue& arguments)
{
    if (!arguments.isObject())
        return std::nullopt;
    const QJsonObject object = arguments.toObject();
    QStringList parts;
    for (const char* key : {"channel", "text", "ts", "timestamp", "user", "users", "name", "query"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        // The line is a glance; the card's expansion holds every argument in full.
        const qsizetype limit = qstrcmp(key, "text") == 0 ? 80 : 120;
        // Empty strings are skipped, so no label stands without a value. Numbers are shown as
        // well, while booleans, arrays and nested objects are left out of the line.
        if (value.isString() && !value.toString().isEmpty())
            parts << QLatin1String(key) + u": "_s + GraphemeText::prefix(value.toString(), limit);
        else if (value.isDouble())
            parts << QLatin1String(key) + u": "_s + value.toVariant().toString();
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u" \u00B7 "_s);
}

} // namespace qv
