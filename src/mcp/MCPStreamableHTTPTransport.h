#pragma once

#include "MCPClientTransport.h"
#include "MCPHTTPClient.h"

#include <QHash>
#include <QList>

#include <chrono>
#include <memory>

namespace qv {

// Supplies authorisation to an HTTP transport: the header for each request, and a way
// through a 401 (refresh, or sign in again) after which the request is sent once more.
class MCPHTTPAuthorizer {
public:
    virtual ~MCPHTTPAuthorizer() = default;
    // The Authorization header value for the next request; empty sends none.
    virtual void authorization(QObject* context, std::function<void(Expected<QByteArray, MCPClientError>)> done) = 0;
    // The server refused with 401 (or 403 for insufficient scope) and this WWW-Authenticate
    // value (may be empty); success means the request may be tried again.
    virtual void handleUnauthorized(const QByteArray& challenge, QObject* context,
                                    std::function<void(std::optional<MCPClientError>)> done) = 0;
};

struct MCPStreamableHTTPOptions {
    QString endpoint;
    // No byte from the server for this long ends a request.
    std::chrono::milliseconds requestTimeout{45'000};
    // One request, resumptions included, ends after this long.
    std::chrono::milliseconds resourceTimeout{90'000};
    // An event stream that carries no event (nor comment) for this long after its head ends.
    std::chrono::milliseconds firstEventTimeout{10'000};
    // Runs on every request sent: initialize, notifications, resumptions and the DELETE.
    std::function<void(MCPHTTPRequest&)> requestModifier;
    std::shared_ptr<MCPHTTPAuthorizer> authorizer;
    qsizetype maximumReplyBytes = kMCPMaxMessageBytes;
    // How often a stream that ends before its answer is resumed without any new event; each
    // resumption waits the stream's last retry time (at most 30 s) first.
    int maximumResumptions = 3;
};

// The client side of Streamable HTTP: every message is POSTed; a reply is one JSON object
// or an event stream, read until the answer to our request arrives. After initialize, the
// server's Mcp-Session-Id and the agreed MCP-Protocol-Version go with every request; a 404
// on a session starts a new one once; close DELETEs the session. No standing GET stream is
// opened: the server is heard only in replies.
class MCPStreamableHTTPTransport : public MCPClientTransport {
    Q_OBJECT
public:
    MCPStreamableHTTPTransport(std::shared_ptr<MCPHTTPClient> http, MCPStreamableHTTPOptions options,
                               QObject* parent = nullptr);
    ~MCPStreamableHTTPTransport() override;

    void open(Events events) override;
    void send(const QJsonObject& message) override;
    void setProtocolVersion(const QString& version) override { m_protocolVersion = version; }
    void close(std::function<void()> done) override;

    const QString& sessionID() const { return m_sessionID; }

private:
    struct Exchange;
    using ExchangePtr = std::shared_ptr<Exchange>;

    // Tracks a new exchange under the resource timeout and sends it.
    void begin(const ExchangePtr& exchange);
    void start(const ExchangePtr& exchange, bool resume);
    MCPHTTPRequest buildRequest(const ExchangePtr& exchange, bool resume) const;
    void dispatch(const ExchangePtr& exchange, MCPHTTPRequest request, quint64 attempt);
    void onHead(const ExchangePtr& exchange, const MCPHTTPHead& head);
    void onData(const ExchangePtr& exchange, const QByteArray& data);
    void onEnd(const ExchangePtr& exchange, const std::optional<QString>& failure);
    void deliver(const ExchangePtr& exchange, const QJsonObject& message);
    void deliverValue(const ExchangePtr& exchange, const QJsonValue& value);
    void renewSession(const ExchangePtr& exchange);
    void retryAfterAuthorization(const ExchangePtr& exchange, const QByteArray& challenge);
    void stopAttempt(const ExchangePtr& exchange);
    void finish(const ExchangePtr& exchange, std::optional<MCPClientError> error);
    void dropConnection(const MCPClientError& error);

    std::shared_ptr<MCPHTTPClient> m_http;
    MCPStreamableHTTPOptions m_options;
    Events m_events;
    QString m_sessionID;
    QString m_protocolVersion;
    QJsonObject m_initializeMessage;
    QList<ExchangePtr> m_exchanges;
    QList<ExchangePtr> m_waitingForSession;
    ExchangePtr m_goodbye; // the DELETE that ends the session
    bool m_renewing = false;
    bool m_closed = false;
    bool m_closedByUs = false;
};

} // namespace qv
