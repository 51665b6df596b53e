// Slack's client, connector, tools and policy over a recording transport: what would go on the
// wire for each call, and what the builder or the agent reads back.
#include "plugins/PluginToolPolicies.h"
#include "plugins/vendors/SlackPlugin.h"

#include "RecordingHTTPTransport.h"
#include "ToolPolicyRows.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;
using qv::test::RecordingHTTPTransport;

namespace {

const QString kTokenText = u"Slack rejected this token. Check it at apps.slack.test \u2192 Your Apps \u2192 OAuth & Permissions."_s;
const QString kPasteBotText = u"Paste a Bot User OAuth Token (xoxb-) from apps.slack.test \u2192 Your Apps \u2192 OAuth & Permissions."_s;
const QString kBotToken = u"xoxb-1234-5678-abcdef"_s; // 21 characters

SlackSettings testSettings()
{
    SlackSettings settings;
    settings.apiHost = u"slack.test"_s;
    settings.wwwHost = u"www.slack.test"_s;
    settings.appHost = u"apps.slack.test"_s;
    settings.botTokenPrefix = u"xoxb-"_s;
    settings.userTokenPrefix = u"xoxp-"_s;
    settings.appTokenPrefix = u"xapp-"_s;
    settings.refreshTokenPrefix = u"xoxe-"_s;
    settings.sessionTokenPrefix = u"xoxc-"_s;
    return settings;
}

QJsonObject object(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    EXPECT_TRUE(document.isObject()) << json;
    return document.object();
}

QByteArray compact(const QJsonObject& value)
{
    return QJsonDocument(value).toJson(QJsonDocument::Compact);
}

class SlackTest : public ::testing::Test {
protected:
    SlackClient client() { return SlackClient{testSettings(), transport}; }

    Expected<PluginAccount, PluginConnectionError> connect(const QString& pasted)
    {
        SlackConnector connector(client());
        std::optional<Expected<PluginAccount, PluginConnectionError>> answer;
        connector.check(pasted, [&](Expected<PluginAccount, PluginConnectionError> result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(unexpected(PluginConnectionError::unreachable(u"no answer"_s)));
    }

    Expected<MCPCallToolResult, PluginCallFailure> call(const QString& name, std::optional<QJsonObject> arguments)
    {
        SlackRESTPlugin plugin(kBotToken, client());
        std::optional<Expected<MCPCallToolResult, PluginCallFailure>> answer;
        plugin.callTool(name, arguments, [&](Expected<MCPCallToolResult, PluginCallFailure> result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(unexpected(PluginCallFailure(PluginGatewayError::unavailable(u"no answer"_s))));
    }

    // The single text of a result and its error flag.
    static std::pair<QString, bool> textOf(const Expected<MCPCallToolResult, PluginCallFailure>& result)
    {
        EXPECT_TRUE(result);
        if (!result)
            return {};
        EXPECT_EQ(result->content.size(), 1);
        return {result->content.first().toObject().value(u"text"_s).toString(), result->isError.value_or(false)};
    }

    std::shared_ptr<RecordingHTTPTransport> transport = std::make_shared<RecordingHTTPTransport>();
};

} // namespace

TEST_F(SlackTest, APastedTokenIsCheckedBeforeAnythingIsSent)
{
    const QString userText = u"User tokens (xoxp-) are not supported in this release. Paste a Bot User OAuth Token (xoxb-)."_s;
    const struct {
        QString pasted;
        std::optional<QString> refusal; // none: accepted and sent trimmed
    } rows[] = {
        {u"  "_s + kBotToken + u"\n"_s, std::nullopt},
        {u"xoxb-"_s + QString(14, u'1'), kPasteBotText}, // 19 characters
        {u"xoxb-"_s + QString(15, u'1'), std::nullopt}, // 20 characters
        {u"xoxp-1234-5678-abcdef"_s, userText},
        {u"xapp-1234-5678-abcdef"_s, kPasteBotText},
        {u"xoxe-1234-5678-abcdef"_s, kPasteBotText},
        {u"xoxc-1234-5678-abcdef"_s, kPasteBotText},
        {u"sk_live_1234567890abcdef"_s, kPasteBotText},
        {u"XOXB-1234-5678-abcdef"_s, kPasteBotText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pasted.toStdString());
        transport->sent.clear();
        transport->answer(200, R"({"ok":true,"team":"Acme"})");
        const auto account = connect(row.pasted);
        if (row.refusal) {
            ASSERT_FALSE(account);
            EXPECT_EQ(account.error(), PluginConnectionError::rejected(*row.refusal));
            EXPECT_TRUE(transport->sent.isEmpty());
            continue;
        }
        ASSERT_TRUE(account);
        ASSERT_EQ(transport->sent.size(), 1);
        const PinnedHttpRequest& sent = transport->sent.first();
        EXPECT_EQ(sent.url, u"https://slack.test/api/auth.test"_s);
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.body, "{}");
        const PinnedHttpHeaders headers{{"Authorization", "Bearer " + row.pasted.trimmed().toUtf8()},
                                        {"Content-Type", "application/json; charset=utf-8"},
                                        {"Accept", "application/json"}};
        EXPECT_EQ(sent.headers, headers);
    }
}

TEST_F(SlackTest, TheConnectorLabelsTheWorkspaceOrSaysWhySlackRefused)
{
    const struct {
        const char* reply;
        std::optional<PluginAccount> account;
        std::optional<QString> refusal;
    } rows[] = {
        {R"({"ok":true,"team":" Acme ","user":"qbot","team_id":"T123"})", PluginAccount{u"Acme"_s, u"qbot \u00B7 T123"_s}, {}},
        {R"({"ok":true,"team":"","team_id":" T9 "})", PluginAccount{u"Slack workspace"_s, u"T9"_s}, {}},
        {R"({"ok":true})", PluginAccount{u"Slack workspace"_s, u"Connected through Quorvantel"_s}, {}},
        {R"({"ok":false,"error":"missing_scope"})", {}, u"Slack refused the request (missing_scope)."_s},
        {R"({"ok":false,"error":"token_revoked"})", {}, kTokenText},
        {R"({"ok":false,"error":"account_inactive"})", {}, kTokenText},
        {R"({"ok":false})", {}, kTokenText},
        {R"({"ok":"true","team":"Acme"})", {}, kTokenText},
        {R"({"team":"Acme"})", {}, kTokenText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        transport->answer(200, row.reply);
        const auto account = connect(kBotToken);
        if (row.account) {
            ASSERT_TRUE(account) << account.error().description().toStdString();
            EXPECT_EQ(*account, *row.account);
        } else {
            ASSERT_FALSE(account);
            EXPECT_EQ(account.error(), PluginConnectionError::rejected(*row.refusal));
        }
    }
}

TEST_F(SlackTest, HTTPStatusesAndBodiesMapToSentences)
{
    using E = PluginConnectionError;
    const struct {
        int status;
        QByteArray body;
        std::optional<QJsonObject> reply;
        std::optional<E> failure;
    } rows[] = {
        {200, "", QJsonObject{{u"ok"_s, true}}, {}},
        {201, R"({"ok":false,"error":"x"})", object(R"({"ok":false,"error":"x"})"), {}},
        {401, R"({"ok":true})", {}, E::rejected(kTokenText)},
        {403, "", {}, E::rejected(kTokenText)},
        {429, R"({"ok":true})", {}, E::unreachable(u"Slack rate-limited this request. Wait a moment and try again."_s)},
        {503, "", {}, E::unreachable(u"Slack returned HTTP 503. Try again in a moment."_s)},
        {302, "", {}, E::unreachable(u"Slack returned HTTP 302. Try again in a moment."_s)},
        {200, "[1]", {}, E::unreachable(u"Slack gave a non-JSON response."_s)},
        {200, "\"ok\"", {}, E::unreachable(u"Slack gave a non-JSON response."_s)},
    };
    QObject context;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.body.toStdString());
        transport->answer(row.status, row.body);
        std::optional<Expected<QJsonObject, SlackFailure>> answer;
        client().call(SlackTool::usersList, kBotToken, QJsonObject{{u"limit"_s, 5}}, &context, [&](auto result) { answer = result; });
        ASSERT_TRUE(answer.has_value());
        if (row.reply) {
            ASSERT_TRUE(*answer);
            EXPECT_EQ(answer->value(), *row.reply);
        } else {
            ASSERT_FALSE(*answer);
            EXPECT_EQ(answer->error(), SlackFailure(*row.failure));
        }
    }
    EXPECT_EQ(transport->sent.last().body, R"({"limit":5})");

    // A body that is no JSON is the reader's failure; a transfer that failed is the network's;
    // a refused hop keeps its words.
    transport->answer(200, "<html>");
    std::optional<Expected<QJsonObject, SlackFailure>> answer;
    client().call(SlackTool::authTest, kBotToken, {}, &context, [&](auto result) { answer = result; });
    ASSERT_TRUE(answer && !*answer);
    EXPECT_TRUE(std::holds_alternative<SlackUnreadableReply>(answer->error()));
    transport->script = [](const PinnedHttpRequest&) { return PinnedHttpResult(unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::timedOut, u"late"_s})); };
    client().call(SlackTool::authTest, kBotToken, {}, &context, [&](auto result) { answer = result; });
    EXPECT_EQ(answer->error(), SlackFailure(E::unreachable(u"Couldn't reach Slack. Check the network and try again."_s)));
    transport->script = [](const PinnedHttpRequest&) { return PinnedHttpResult(unexpected(PinnedHttpFailure{PinnedHttpFailure::Kind::denied, u"No."_s})); };
    client().call(SlackTool::authTest, kBotToken, {}, &context, [&](auto result) { answer = result; });
    EXPECT_EQ(answer->error(), SlackFailure(PluginGatewayError::denied(u"No."_s)));
}

TEST_F(SlackTest, AnAPIHostOutsideThePinnedPolicyIsRefusedUnsent)
{
    SlackClient bad = client();
    bad.settings.apiHost = u"slack.test/../evil.test"_s;
    std::optional<Expected<QJsonObject, SlackFailure>> answer;
    QObject context;
    bad.call(SlackTool::authTest, kBotToken, {}, &context, [&](auto result) { answer = result; });
    ASSERT_TRUE(answer && !*answer);
    ASSERT_TRUE(std::holds_alternative<PluginGatewayError>(answer->error()));
    EXPECT_EQ(std::get<PluginGatewayError>(answer->error()).kind(), PluginGatewayError::Kind::denied);
    EXPECT_TRUE(transport->sent.isEmpty());
}

TEST_F(SlackTest, OnlyExactToolNamesAreCalled)
{
    for (const QString& name : {u"SLACK_POST_MESSAGE"_s, u"mcp__quorvantel_plugins__slack__slack_auth_test"_s, u"auth.test"_s, u""_s}) {
        SCOPED_TRACE(name.toStdString());
        const auto result = call(name, QJsonObject{{u"channel"_s, u"C1"_s}, {u"text"_s, u"hi"_s}});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), PluginCallFailure(PluginGatewayError::denied(u"That Slack tool is not granted to this agent session."_s)));
    }
    EXPECT_TRUE(transport->sent.isEmpty());
}

TEST_F(SlackTest, ArgumentsBecomeTheMethodsParameters)
{
    const struct {
        const char* tool;
        const char* arguments; // nullptr: none given
        const char* sent; // the body, or nullptr when refused
        const char* refusal = nullptr;
    } rows[] = {
        {"slack_auth_test", nullptr, "{}"},
        {"slack_users_info", R"({"user":" U1 "})", R"({"user":"U1"})"},
        {"slack_users_info", R"({"user":"  "})", nullptr, "Pass user=."},
        {"slack_users_list", R"({"limit":0})", R"({"limit":1})"},
        {"slack_users_list", R"({"limit":-5})", R"({"limit":1})"},
        {"slack_users_list", R"({"limit":"x"})", R"({"limit":20})"},
        {"slack_users_list", R"({"limit":500,"cursor":"c2"})", R"({"cursor":"c2","limit":100})"},
        {"slack_users_list", R"({"limit":"25"})", R"({"limit":25})"},
        {"slack_users_list", R"({"limit":30.0})", R"({"limit":30})"},
        {"slack_users_list", R"({"limit":30.5})", R"({"limit":20})"},
        {"slack_conversations_list", nullptr, R"({"exclude_archived":true,"limit":20,"types":"public_channel,private_channel"})"},
        {"slack_conversations_list", R"({"types":"im","exclude_archived":"NO"})", R"({"exclude_archived":false,"limit":20,"types":"im"})"},
        {"slack_conversations_history", R"({"channel":"C1","limit":80,"oldest":"1.0","latest":""})",
         R"({"channel":"C1","limit":50,"oldest":"1.0"})"},
        {"slack_search_messages", R"({"query":"launch","count":50})", R"({"count":20,"query":"launch"})"},
        {"slack_search_messages", R"({"count":5})", nullptr, "Pass query=."},
        {"slack_post_message", R"({"text":"hi"})", nullptr, "Pass channel=."},
        {"slack_post_message", R"({})", nullptr, "Pass text=."},
        {"slack_post_message", R"({"channel":"#general","text":"\n\nhi\n","thread_ts":"1.2"})",
         R"({"channel":"#general","text":"hi","thread_ts":"1.2"})"},
        {"slack_update_message", R"({"channel":"C1","text":"edit"})", nullptr, "Pass ts=."},
        {"slack_update_message", R"({"channel":"C1","ts":"1.2","text":"edit"})", R"({"channel":"C1","text":"edit","ts":"1.2"})"},
        {"slack_add_reaction", R"({"channel":"C1","timestamp":"1.2","name":"::thumbsup:"})",
         R"({"channel":"C1","name":"thumbsup","timestamp":"1.2"})"},
        {"slack_add_reaction", R"({"channel":"C1","name":"x"})", nullptr, "Pass timestamp=."},
        {"slack_create_channel", R"({"name":"Team-Chat"})", nullptr,
         "Channel names are lowercase letters, numbers, hyphens, and underscores (1\u201380)."},
        {"slack_create_channel", R"({"name":"team chat"})", nullptr,
         "Channel names are lowercase letters, numbers, hyphens, and underscores (1\u201380)."},
        {"slack_create_channel", R"({"name":"team-chat_2","is_private":"yes"})", R"({"is_private":true,"name":"team-chat_2"})"},
        {"slack_create_channel", R"({"name":"ops","is_private":"maybe"})", R"({"is_private":false,"name":"ops"})"},
        {"slack_invite", R"({"channel":"C1","users":"U1,U2"})", R"({"channel":"C1","users":"U1,U2"})"},
        {"slack_delete_message", R"({"channel":"C1"})", nullptr, "Pass ts=."},
        {"slack_delete_message", R"({"channel":"C1","ts":"1.2"})", R"({"channel":"C1","ts":"1.2"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.tool) + " " + (row.arguments ? row.arguments : "(none)"));
        transport->sent.clear();
        const auto result = call(QString::fromLatin1(row.tool), test::argumentObject(row.arguments));
        if (row.sent) {
            ASSERT_EQ(transport->sent.size(), 1);
            EXPECT_EQ(transport->sent.first().url, u"https://slack.test/api/"_s + slackMethod(*slackToolNamed(QString::fromLatin1(row.tool))));
            EXPECT_EQ(transport->sent.first().body, QByteArray(row.sent));
            EXPECT_EQ(textOf(result), std::make_pair(u"{\"ok\":true}"_s, false));
        } else {
            EXPECT_TRUE(transport->sent.isEmpty());
            EXPECT_EQ(textOf(result), std::make_pair(QString::fromUtf8(row.refusal), true));
        }
    }
}

TEST_F(SlackTest, MessageTextIsCountedInWholeCharacters)
{
    // A thumbs-up with a skin tone is one character of four UTF-16 units.
    const QString emoji = u"\U0001F44D\U0001F3FD"_s;
    const QString fits = emoji.repeated(40000);
    auto result = call(u"slack_post_message"_s, QJsonObject{{u"channel"_s, u"C1"_s}, {u"text"_s, u"\n\n"_s + fits + u"\n"_s}});
    ASSERT_EQ(transport->sent.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(transport->sent.first().body).object().value(u"text"_s).toString(), fits);

    result = call(u"slack_update_message"_s, QJsonObject{{u"channel"_s, u"C1"_s}, {u"ts"_s, u"1"_s}, {u"text"_s, fits + u"x"_s}});
    EXPECT_EQ(textOf(result), std::make_pair(u"text must be 1\u201340,000 characters."_s, true));
    EXPECT_EQ(transport->sent.size(), 1);
}

TEST_F(SlackTest, RepliesBecomeResultsTheAgentReads)
{
    const QString tokenText = u"Slack rejected this token. Reconnect Slack on the Plugins screen."_s;
    const struct {
        QByteArray reply;
        QString text;
        bool error;
    } rows[] = {
        {R"({"ok":false,"error":"not_allowed_token_type"})", u"This Slack method needs a user token; this connection is a bot token."_s, true},
        {R"({"ok":false,"error":"missing_scope"})",
         u"This Slack app is missing a required scope. Add it under OAuth & Permissions and reinstall."_s, true},
        {R"({"ok":false,"error":" channel_not_found "})", u"Slack could not find that channel. Invite the bot or pass a channel id (C\u2026)."_s, true},
        {R"({"ok":false,"error":"not_in_channel"})", u"The Slack bot is not in that channel. Invite it first."_s, true},
        {R"({"ok":false,"error":"invalid_auth"})", tokenText, true},
        {R"({"ok":false,"error":"not_authed"})", tokenText, true},
        {R"({"ok":false,"error":"token_revoked"})", tokenText, true},
        {R"({"ok":false,"error":"token_expired"})", tokenText, true},
        {R"({"ok":false,"error":"ratelimited"})", u"Slack rate-limited this request. Wait a moment and try again."_s, true},
        {R"({"ok":false,"error":"is_archived"})", u"Slack refused this request (is_archived)."_s, true},
        {R"({"ok":false,"error":7})", u"Slack refused this request."_s, true},
        {R"({"ok":false})", u"Slack refused this request."_s, true},
        // Without "ok", or with one that is no boolean, the reply is a success, returned whole.
        {R"({"messages":[{"text":"b"}],"channel":"C1"})", uR"({"channel":"C1","messages":[{"text":"b"}]})"_s, false},
        {R"({"ok":"false","z":1,"a":2})", uR"({"a":2,"ok":"false","z":1})"_s, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply.toStdString());
        transport->answer(200, row.reply);
        EXPECT_EQ(textOf(call(u"slack_auth_test"_s, std::nullopt)), std::make_pair(row.text, row.error));
    }

    // Failures of the call come back as results too; an unreadable body fails the call.
    transport->answer(401, "");
    EXPECT_EQ(textOf(call(u"slack_auth_test"_s, std::nullopt)), std::make_pair(kTokenText, true));
    transport->answer(200, "not json");
    const auto unreadable = call(u"slack_auth_test"_s, std::nullopt);
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(std::holds_alternative<PluginUpstreamError>(unreadable.error()));
}

TEST_F(SlackTest, ALongReplyIsCutAtWholeCharactersWithAMarker)
{
    // {"a":"…"} around the value: 8 characters of JSON, then emoji.
    const QString emoji = u"\U0001F1EF\U0001F1F5"_s; // a flag: one character
    transport->answer(200, compact(QJsonObject{{u"a"_s, emoji.repeated(70000)}}));
    const auto [text, error] = textOf(call(u"slack_auth_test"_s, std::nullopt));
    EXPECT_FALSE(error);
    EXPECT_EQ(text, u"{\"a\":\""_s + emoji.repeated(65536 - 6) + u"\u2026"_s);

    transport->answer(200, compact(QJsonObject{{u"a"_s, emoji.repeated(65536 - 8)}}));
    EXPECT_FALSE(textOf(call(u"slack_auth_test"_s, std::nullopt)).first.endsWith(u"\u2026"_s));
}

TEST_F(SlackTest, ToolsAreListedInOrderWithTheirHints)
{
    const QList<QJsonObject> tools = slackToolDescriptors();
    ASSERT_EQ(tools.size(), 12);
    for (qsizetype i = 0; i < tools.size(); ++i) {
        const QJsonObject& tool = tools[i];
        SCOPED_TRACE(tool.value(u"name"_s).toString().toStdString());
        EXPECT_EQ(tool.value(u"name"_s).toString(), slackToolName(kSlackTools[size_t(i)]));
        EXPECT_EQ(tool.keys(), (QStringList{u"annotations"_s, u"description"_s, u"inputSchema"_s, u"name"_s}));
        EXPECT_TRUE(tool.value(u"inputSchema"_s).toObject().value(u"required"_s).isArray());
        const QJsonObject hints = tool.value(u"annotations"_s).toObject();
        EXPECT_EQ(hints, (QJsonObject{{u"readOnlyHint"_s, i < 6}, {u"destructiveHint"_s, i == 11}, {u"openWorldHint"_s, true}}));
    }
    EXPECT_EQ(tools[7].value(u"inputSchema"_s).toObject().value(u"required"_s).toArray(), (QJsonArray{u"channel"_s, u"ts"_s, u"text"_s}));
    EXPECT_EQ(tools[2].value(u"inputSchema"_s).toObject().value(u"properties"_s).toObject().value(u"limit"_s).toObject(),
              (QJsonObject{{u"type"_s, u"integer"_s}, {u"description"_s, u"1\u2013100. Defaults to 20."_s}}));
}

TEST(SlackPolicy, ClassifiesByExactNameAfterPrefixes)
{
    using K = PluginToolRisk::Kind;
    const char* adminText = "Workspace admin, billing, token revoke, and user deactivation are blocked in this release.";
    const char* postText = "Posts a message to a Slack channel. Quorvantel will pause for approval.";
    const test::PolicyRow rows[] = {
        {"search", nullptr, K::safeRead, nullptr},
        {"auth.test", nullptr, K::safeRead, nullptr},
        {"mcp__quorvantel_plugins__slack__slack_users_list", nullptr, K::safeRead, nullptr},
        {"SLACK__conversations.history", nullptr, K::safeRead, nullptr},
        {"chat.postMessage", nullptr, K::externalWrite, postText},
        {"CHAT.POSTMESSAGE", nullptr, K::externalWrite, postText},
        {"mcp__slack__post_message", nullptr, K::externalWrite, postText},
        {"conversations.invite", nullptr, K::externalWrite, "Invites people to a Slack channel. Quorvantel will pause for approval."},
        {"slack_delete_message", nullptr, K::externalWrite,
         "Deletes a Slack message. This cannot be undone from Quorvantel. Quorvantel will pause for approval."},
        {"slack_admin_users_list", nullptr, K::blocked, adminText},
        {"users.deactivate", nullptr, K::blocked, adminText},
        {"auth.revoke", nullptr, K::blocked, adminText},
        {"slack_files_delete", nullptr, K::blocked, "Bulk file deletion is blocked in this release."},
        {"slack_files_list", nullptr, K::unknown, "Slack has not classified this action as a proven read."},
        {"slack-post-message", nullptr, K::unknown, "Slack has not classified this action as a proven read."},
    };
    for (const auto& row : rows)
        test::expectPolicyRow(classifySlackTool(QString::fromLatin1(row.tool)), row);
}

TEST(SlackPolicy, TheApprovalLineShowsTheFirst80CharactersOfText)
{
    const QString text = QString(79, u'a') + u"e\u0301"_s + u"tail that the card's expansion shows"_s;
    EXPECT_EQ(slackApprovalSummary(QJsonObject{{u"text"_s, text}, {u"channel"_s, u"C1"_s}, {u"is_private"_s, true}}),
              u"channel: C1 \u00B7 text: "_s + QString(79, u'a') + u"e\u0301"_s);
    EXPECT_EQ(slackApprovalSummary(QJsonObject{{u"ts"_s, 1.5}, {u"name"_s, QString(130, u'n')}, {u"query"_s, u""_s}}),
              u"ts: 1.5 \u00B7 name: "_s + QString(120, u'n'));
    EXPECT_EQ(slackApprovalSummary(QJsonObject{{u"cursor"_s, u"x"_s}}), std::nullopt);
    EXPECT_EQ(slackApprovalSummary(QJsonValue(u"text"_s)), std::nullopt);
}
