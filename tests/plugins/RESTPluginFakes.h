#pragma once

// Stand-ins for the direct-API plugins' collaborators: a transport that records each request
// and answers from a script at once, token sources that hand out a fixed token, and a
// synchronous way to run one tool call.

#include "plugins/PluginHTTPTransport.h"
#include "plugins/PluginToolDiscovery.h"
#include "support/EventLoopWait.h"
#include "support/TestHTTPSHost.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <gtest/gtest.h>

#include <deque>
#include <variant>

namespace qv::test {

class RecordingTransport final : public PluginHTTPTransport {
public:
    QList<PinnedHttpRequest> sent;
    // Answers in order; once they run out, 200 with an empty body.
    std::deque<PinnedHttpResult> answers;

    void answer(int status, QByteArray body = {}) { answers.push_back(PinnedHttpResponse{status, {}, std::move(body)}); }
    void answer(const QJsonObject& body) { answer(200, QJsonDocument(body).toJson(QJsonDocument::Compact)); }

    quint64 send(PinnedHttpRequest request, QObject*, PinnedHttpClient::Completion done) override
    {
        sent.append(std::move(request));
        PinnedHttpResult result = PinnedHttpResponse{200, {}, {}};
        if (!answers.empty()) {
            result = std::move(answers.front());
            answers.pop_front();
        }
        done(std::move(result));
        return quint64(sent.size());
    }

    QByteArray header(qsizetype index, const QByteArray& name) const
    {
        for (const auto& [key, value] : sent.value(index).headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    QJsonObject body(qsizetype index) const { return QJsonDocument::fromJson(sent.value(index).body).object(); }
};

// "result: <text>" or "denied: <text>" / "unavailable: <text>", for comparing in tables.
inline QString outcomeText(const Expected<MCPCallToolResult, PluginCallFailure>& outcome)
{
    if (outcome) {
        const QJsonObject item = outcome.value().content.first().toObject();
        return QStringLiteral("result: ") + item.value(QStringLiteral("text")).toString();
    }
    if (const auto* error = std::get_if<PluginGatewayError>(&outcome.error()))
        return (error->kind() == PluginGatewayError::Kind::denied ? QStringLiteral("denied: ") : QStringLiteral("unavailable: "))
            + error->description();
    return QStringLiteral("upstream failure");
}

// Runs one call to its end, the event loop turning while it waits.
inline QString runCall(PluginToolProviding& plugin, const QString& name, const std::optional<QJsonObject>& arguments)
{
    std::optional<QString> outcome;
    plugin.callTool(name, arguments, [&](Expected<MCPCallToolResult, PluginCallFailure> result) { outcome = outcomeText(result); });
    EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }));
    return outcome.value_or(QStringLiteral("no answer"));
}

// The parsed JSON of a successful call's text.
inline QJsonObject resultObject(const QString& outcome)
{
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("result: "))) << outcome.toStdString();
    return QJsonDocument::fromJson(outcome.mid(8).toUtf8()).object();
}

// A transport over the pinned client that trusts the test CA, for a local TLS stand-in.
class PinnedTestTransport final : public PluginHTTPTransport {
public:
    explicit PinnedTestTransport(PluginPinnedHTTP::Policy policy)
        : m_policy(std::move(policy))
        , m_client(PinnedHttpConfiguration{std::chrono::seconds(10), std::chrono::seconds(10), {TestTLS::shared().ca}})
    {
    }
    quint64 send(PinnedHttpRequest request, QObject* context, PinnedHttpClient::Completion done) override
    {
        return m_client.send(m_policy, std::move(request), context, std::move(done));
    }

private:
    PluginPinnedHTTP::Policy m_policy;
    PinnedHttpClient m_client;
};

inline QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

} // namespace qv::test
