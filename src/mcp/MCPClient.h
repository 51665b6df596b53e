#pragma once

#include "MCPClientTransport.h"
#include "MCPTypes.h"
#include "base/Expected.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

// One page of tools/list: the tools as the server sent them, and where the next page starts.
struct MCPToolsPage {
    QList<QJsonObject> tools;
    std::optional<QString> nextCursor;
};

// The client side of MCP over any transport. It introduces itself with an identity and no
// optional capabilities, and is strict: a request needing a capability the server did not
// declare fails here, unsent. Server requests are answered "method not found", except ping.
//
// Lives on one thread; completions run there, never inside the call that started them.
class MCPClient : public QObject {
    Q_OBJECT
public:
    template <class T>
    using Done = std::function<void(Expected<T, MCPClientError>)>;

    struct Identity {
        QString name;
        QString version;
    };

    MCPClient(Identity identity, std::unique_ptr<MCPClientTransport> transport, QObject* parent = nullptr);
    ~MCPClient() override;

    // initialize, then notifications/initialized. An answer naming a protocol version this
    // library does not speak fails the connection.
    void connectToServer(Done<MCPInitializeResult> done);
    void ping(Done<std::monostate> done);
    void listTools(std::optional<QString> cursor, Done<MCPToolsPage> done);
    // Every page in order; paging stops when the server repeats a cursor.
    void listAllTools(Done<QList<QJsonObject>> done);
    void callTool(const QString& name, std::optional<QJsonObject> arguments, Done<MCPCallToolResult> done);
    // Fails what is still waiting and closes the transport; `done` runs once it is closed.
    void disconnectFromServer(std::function<void()> done = {});

    bool isConnected() const { return m_state == State::connected; }
    const std::optional<MCPInitializeResult>& server() const { return m_server; }
    MCPClientTransport* transport() const { return m_transport.get(); }

private:
    enum class State { idle, connecting, connected, closed };
    using Reply = std::function<void(Expected<QJsonObject, MCPClientError>)>;

    void request(const QString& method, std::optional<QJsonObject> params, Reply reply);
    void failLater(Reply reply, MCPClientError error);
    void onMessage(const QJsonObject& message);
    void onRequestFailed(const JSONRPCID& id, const MCPClientError& error);
    void onClosed(const MCPClientError& error);
    void failAll(const MCPClientError& error);
    std::optional<MCPClientError> needsTools() const;
    void pageOn(std::shared_ptr<struct MCPToolPaging> paging);

    Identity m_identity;
    std::unique_ptr<MCPClientTransport> m_transport;
    State m_state = State::idle;
    bool m_opened = false;
    std::optional<MCPInitializeResult> m_server;
    qint64 m_nextID = 1;
    QHash<qint64, Reply> m_pending;
};

// Reads an initialize answer: a supported protocol version, and the server's name, version,
// instructions and whether it offers tools.
Expected<MCPInitializeResult, QString> parseMCPInitializeResult(const QJsonObject& result);
Expected<MCPToolsPage, QString> parseMCPToolsPage(const QJsonObject& result);
Expected<MCPCallToolResult, QString> parseMCPCallToolResult(const QJsonObject& result);

} // namespace qv
