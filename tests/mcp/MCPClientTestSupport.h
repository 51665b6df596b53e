#pragma once

// What the MCP client tests share: waiting for a completion, and a scripted HTTP client that
// answers each request from a handler, delivering its body in the pieces the handler chose.

#include "mcp/MCPClient.h"
#include "mcp/MCPHTTPClient.h"
#include "support/EventLoopWait.h"

#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qv::test {

template <class T>
struct Outcome {
    std::optional<Expected<T, MCPClientError>> value;
    MCPClient::Done<T> callback()
    {
        return [this](Expected<T, MCPClientError> result) { value.emplace(std::move(result)); };
    }
    // The result, once it came; fails the test when it never does.
    const Expected<T, MCPClientError>& wait(int timeoutMs = 10000)
    {
        EXPECT_TRUE(waitFor([this] { return value.has_value(); }, timeoutMs)) << "no completion";
        if (!value)
            value.emplace(unexpected(MCPClientError{MCPClientError::Kind::transport, QStringLiteral("never completed"), 0}));
        return *value;
    }
};

struct FakeReply {
    int status = 200;
    MCPHTTPHeaders headers;
    QList<QByteArray> pieces;
    std::optional<QString> failure; // the exchange ends with this transport failure
    bool hang = false; // the body never ends

    static FakeReply json(const QJsonObject& object, MCPHTTPHeaders extra = {})
    {
        FakeReply reply;
        reply.headers = {{"Content-Type", "application/json"}};
        reply.headers += extra;
        reply.pieces = {QJsonDocument(object).toJson(QJsonDocument::Compact)};
        return reply;
    }
    static FakeReply events(const QByteArray& stream, MCPHTTPHeaders extra = {})
    {
        FakeReply reply;
        reply.headers = {{"Content-Type", "text/event-stream"}};
        reply.headers += extra;
        reply.pieces = {stream};
        return reply;
    }
    static FakeReply withStatus(int code)
    {
        FakeReply reply;
        reply.status = code;
        return reply;
    }
    FakeReply withStatusCode(int code) const
    {
        FakeReply copy = *this;
        copy.status = code;
        return copy;
    }
    // The same body, one byte at a time.
    FakeReply bytewise() const
    {
        FakeReply split = *this;
        split.pieces.clear();
        for (const QByteArray& piece : pieces) {
            for (char c : piece)
                split.pieces.append(QByteArray(1, c));
        }
        return split;
    }
};

class FakeHTTPClient : public MCPHTTPClient {
public:
    std::function<FakeReply(const MCPHTTPRequest&)> handler;
    QList<MCPHTTPRequest> requests;
    int cancelled = 0;

    quint64 open(MCPHTTPRequest request, QObject* context, MCPHTTPStreamHandlers handlers) override
    {
        const quint64 id = ++m_next;
        requests.append(request);
        FakeReply reply = handler ? handler(request) : FakeReply::withStatus(500);
        auto live = std::make_shared<bool>(true);
        m_live.insert(id, live);
        auto step = std::make_shared<std::function<void(int)>>();
        const std::weak_ptr<std::function<void(int)>> self = step; // the pending timer holds it
        *step = [=](int index) {
            if (!*live)
                return;
            if (index == 0) {
                if (handlers.head)
                    handlers.head(MCPHTTPHead{reply.status, reply.headers});
            } else if (index <= reply.pieces.size()) {
                if (handlers.data)
                    handlers.data(reply.pieces.at(index - 1));
            } else {
                if (reply.hang)
                    return;
                *live = false;
                if (handlers.end)
                    handlers.end(reply.failure);
                return;
            }
            QTimer::singleShot(0, context, [next = self.lock(), index] { (*next)(index + 1); });
        };
        QTimer::singleShot(0, context, [step] { (*step)(0); });
        return id;
    }

    void cancel(quint64 exchange) override
    {
        if (const auto live = m_live.value(exchange); live && *live) {
            *live = false;
            ++cancelled;
        }
    }

    // The JSON-RPC messages POSTed, in order.
    QList<QJsonObject> posted() const
    {
        QList<QJsonObject> messages;
        for (const MCPHTTPRequest& request : requests) {
            if (request.method == "POST")
                messages.append(QJsonDocument::fromJson(request.body).object());
        }
        return messages;
    }

private:
    quint64 m_next = 0;
    QHash<quint64, std::shared_ptr<bool>> m_live;
};

inline QJsonObject rpcResult(const QJsonValue& id, const QJsonObject& result)
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
}

inline QJsonObject initializeResult(const QString& version = QStringLiteral("2025-11-25"), bool tools = true)
{
    QJsonObject capabilities;
    if (tools)
        capabilities.insert("tools", QJsonObject{});
    return {{"protocolVersion", version}, {"capabilities", capabilities},
            {"serverInfo", QJsonObject{{"name", "fake"}, {"version", "1"}}}};
}

inline QByteArray sseData(const QJsonObject& message, const QByteArray& id = {})
{
    QByteArray event;
    if (!id.isEmpty())
        event += "id: " + id + "\n";
    return event + "data: " + QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n\n";
}

} // namespace qv::test
