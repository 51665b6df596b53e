#pragma once

// Slack over its Web API with a pasted bot token: the client that makes one Web API call, the
// connector that proves a pasted token on the Plugins screen, and the tool provider the
// gateway forwards agent calls to. The token is only ever the bearer of those requests.

#include "base/Expected.h"
#include "plugins/PluginConnectionStore.h"
#include "plugins/PluginHTTPTransport.h"
#include "plugins/PluginToolDiscovery.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

class PluginEndpointSettings;

// The twelve Slack operations, in list order; each is one tool and one Web API method.
enum class SlackTool {
    authTest,
    usersInfo,
    usersList,
    conversationsList,
    conversationsHistory,
    searchMessages,
    postMessage,
    updateMessage,
    addReaction,
    createChannel,
    invite,
    deleteMessage,
};
inline constexpr std::array kSlackTools = {
    SlackTool::authTest,      SlackTool::usersInfo,     SlackTool::usersList,    SlackTool::conversationsList,
    SlackTool::conversationsHistory, SlackTool::searchMessages, SlackTool::postMessage, SlackTool::updateMessage,
    SlackTool::addReaction,   SlackTool::createChannel, SlackTool::invite,       SlackTool::deleteMessage,
};
QString slackToolName(SlackTool tool); // "slack_post_message"
QString slackMethod(SlackTool tool); // "chat.postMessage"
// Exact match only: no case folding, no prefix removal.
std::optional<SlackTool> slackToolNamed(const QString& name);

// Slack's hosts and the token prefixes that tell a bot token from the other kinds. They are
// settings: the application reads them from plugin-endpoints.json, tests give their own.
struct SlackSettings {
    QString apiHost; // the Web API lives under "https://" + apiHost + "/api/"
    QString wwwHost; // the API host's www form, also serving /api/
    QString appHost; // where apps and their tokens are managed; named in texts only
    // A port for a loopback API host (a test server); none for Slack's own.
    std::optional<int> apiPort;
    QString botTokenPrefix;
    QString userTokenPrefix;
    QString appTokenPrefix;
    QString refreshTokenPrefix;
    QString sessionTokenPrefix;

    static SlackSettings fromEndpoints(const PluginEndpointSettings& endpoints);
    static const SlackSettings& application();

    QString apiBase() const; // "https://slack.com/api/"
    PluginPinnedHTTP::Policy policy() const;
};

// Why a Web API call produced no reply object. A body that is not JSON at all is the JSON
// reader's failure: the connector shows it as a bad answer, the tool provider throws it.
struct SlackUnreadableReply {
    QString detail;
    friend bool operator==(const SlackUnreadableReply&, const SlackUnreadableReply&) = default;
};
using SlackFailure = std::variant<PluginConnectionError, PluginGatewayError, SlackUnreadableReply>;
QString slackFailureText(const SlackFailure& failure);

// Performs one Web API call: a JSON POST with the bearer token, checked against Slack's
// pinned hosts first, its HTTP status mapped to a sentence. Slack's reply object comes back
// unread, also when its "ok" is false. A copyable value: copies share the transport.
struct SlackClient {
    SlackSettings settings;
    std::shared_ptr<PluginHTTPTransport> transport;

    // The application's settings over a pinned client of its own, opened on first call.
    static SlackClient standard();

    using Reply = std::function<void(Expected<QJsonObject, SlackFailure>)>;
    // The reply comes on the thread of `context`, never once it is gone.
    void call(SlackTool tool, const QString& token, const QJsonObject& parameters, QObject* context, Reply done) const;
};

// The refusal of a call Slack turned down: the token text for the token codes and for 401
// and 403, else Slack's code in a sentence.
PluginConnectionError slackRejection(const QJsonObject& reply, int status, const SlackSettings& settings);
// The sentence an agent gets for a reply whose "ok" is false.
QString slackErrorText(const QJsonObject& reply);
// A pasted token trimmed, or why it is not a bot token, before anything is sent.
Expected<QString, PluginConnectionError> checkedSlackBotToken(const QString& pasted, const SlackSettings& settings);
// The account of an "auth.test" reply whose "ok" is true.
PluginAccount slackAccount(const QJsonObject& authTest);

// Proves a pasted bot token with "auth.test" and names the account after the workspace.
class SlackConnector final : public PluginConnector {
public:
    explicit SlackConnector(SlackClient client = SlackClient::standard());
    // The reply comes on the thread that built the connector.
    void check(const QString& pastedKey, PluginConnectReply reply) override;

    const SlackClient client;

private:
    QObject m_context;
};

// The twelve tool descriptors, in list order.
QList<QJsonObject> slackToolDescriptors();

// Slack's tools for one gateway lease. Argument faults, Slack's refusals and the client's
// failures come back as error results the agent reads; only a name outside the list and an
// unreadable reply fail the call.
class SlackRESTPlugin final : public PluginToolProviding {
public:
    SlackRESTPlugin(QString token, SlackClient client)
        : token(std::move(token))
        , client(std::move(client))
    {
    }
    void listTools(std::function<void(Expected<QList<QJsonObject>, PluginGatewayError>)> done) override;
    void callTool(const QString& name, const std::optional<QJsonObject>& arguments,
                  std::function<void(Expected<MCPCallToolResult, PluginCallFailure>)> done) override;
    void shutdown(std::function<void()> done) override;

    const QString token; // the bot token; never logged
    const SlackClient client;
};

// The Web API parameters of one tool call, or the sentence of the first argument fault.
Expected<QJsonObject, PluginGatewayError> slackParameters(SlackTool tool, const QJsonObject& arguments);
// Slack's reply as the agent reads it: compact JSON with sorted keys, cut to 65,536
// characters and "…".
QString slackResultText(const QJsonObject& reply);

} // namespace qv
