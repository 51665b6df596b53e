#pragma once

#include "JSONRPCMessage.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

namespace qv {

// The most any one reply may hold: an HTTP body, an event stream or a stdio line. Beyond
// it the connection is dropped rather than read on.
inline constexpr qsizetype kMCPMaxMessageBytes = 4 * 1024 * 1024;

// Why an MCP client request did not produce its result.
struct MCPClientError {
    enum class Kind {
        transport, // the connection failed, ended or timed out
        http, // the server answered an HTTP status we cannot go on from (`code` holds it)
        unauthorized, // 401/403 without a way to sign in, or the sign-in failed
        tooLarge, // a reply passed the size bound; the connection was dropped
        protocol, // the server broke the protocol (bad JSON, unsupported version, no reply)
        server, // the server answered with a JSON-RPC error (`code` holds its code)
        capability, // strict mode: the server never offered what the request needs
        closed, // the client was disconnected or never connected
    };
    Kind kind = Kind::transport;
    QString message;
    int code = 0;
};

// How an MCP client reaches its server. Everything runs on the thread the transport lives
// on; the events are never called from inside `send` or `close`.
class MCPClientTransport : public QObject {
    Q_OBJECT
public:
    struct Events {
        // A message from the server: a response, a request or a notification.
        std::function<void(const QJsonObject&)> message;
        // One request of ours will never be answered.
        std::function<void(const JSONRPCID&, const MCPClientError&)> requestFailed;
        // The connection is gone; every request still waiting fails with this.
        std::function<void(const MCPClientError&)> closed;
    };

    using QObject::QObject;

    // Starts the connection (a stdio transport begins reading); events follow.
    virtual void open(Events events) = 0;
    virtual void send(const QJsonObject& message) = 0;
    // The version the handshake agreed on, for transports that announce it.
    virtual void setProtocolVersion(const QString& version) { Q_UNUSED(version); }
    // Ends the connection; no event follows. `done` runs once the peer has been told.
    virtual void close(std::function<void()> done) = 0;
};

} // namespace qv
