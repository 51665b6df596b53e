// Any answer to a Slack call: the first two bytes are the HTTP status, the rest the body. The
// tool provider either fails the call with an unreadable reply or gives one result with words
// and no token, marked as an error when Slack's object says "ok": false.
#include "plugins/vendors/SlackPlugin.h"

#include "support/FuzzInput.h"

#include <QJsonDocument>

using qv::fuzz::require;

namespace {

class ScriptedTransport final : public qv::PluginHTTPTransport {
public:
    quint64 send(qv::PinnedHttpRequest request, QObject*, qv::PinnedHttpClient::Completion done) override
    {
        done(qv::PinnedHttpResponse{status, {}, body, request.url});
        return 1;
    }
    int status = 200;
    QByteArray body;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto transport = std::make_shared<ScriptedTransport>();
    transport->status = 100 + qv::fuzz::take<uint16_t>(data, size) % 500;
    transport->body = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    qv::SlackSettings settings;
    settings.apiHost = QStringLiteral("slack.test");
    qv::SlackRESTPlugin plugin(QStringLiteral("xoxb-fuzz-token-0000"), qv::SlackClient{settings, transport});

    std::optional<qv::Expected<qv::MCPCallToolResult, qv::PluginCallFailure>> answer;
    plugin.callTool(QStringLiteral("slack_auth_test"), std::nullopt, [&](auto result) { answer = std::move(result); });
    require(answer.has_value());
    if (!*answer)
        return 0;
    require((*answer)->content.size() == 1);
    const QString text = (*answer)->content.first().toObject().value(QStringLiteral("text")).toString();
    require(!text.isEmpty() && !text.contains(QStringLiteral("xoxb-fuzz-token")));

    // A 2xx object reply is an error result exactly when its "ok" is false.
    const QJsonDocument doc = QJsonDocument::fromJson(transport->body);
    if (transport->status >= 200 && transport->status < 300 && doc.isObject()) {
        const bool refused = doc.object().value(QStringLiteral("ok")) == QJsonValue(false);
        require((*answer)->isError.value_or(false) == refused);
        if (refused)
            require(text == qv::slackErrorText(doc.object()));
    }
    return 0;
}
