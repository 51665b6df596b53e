#pragma once

#include "base/Expected.h"
#include "mcp/MCPTypes.h"
#include "plugins/PinnedHttpClient.h"
#include "plugins/PluginConnection.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace qv {

// How one POST of the key check travels. The reply is the whole body and the response head,
// or why there is none: a connection error the caller already worded (handed on unchanged)
// or any other failure's description.
using MCPKeyCheckTransportError = std::variant<PluginConnectionError, QString>;
using MCPKeyCheckTransportReply = std::function<void(Expected<PinnedHttpResponse, MCPKeyCheckTransportError>)>;
using MCPKeyCheckTransport = std::function<void(PinnedHttpRequest request, MCPKeyCheckTransportReply reply)>;

// The connectors' transport: the pinned client under `policy`, replies on `context`'s
// thread. A body past the client's limit is cut off at the first byte over it, so the
// check refuses it without holding it all.
MCPKeyCheckTransport pinnedKeyCheckTransport(std::shared_ptr<PinnedHttpClient> client, PluginPinnedHTTP::Policy policy,
                                             QObject* context);

// The small MCP client that checks a pasted key against a vendor's hosted server: the
// initialize handshake, then tools/list and tools/call, each one POST whose whole reply (one
// JSON object or an event stream) is read before it is decoded. It keeps no stream open and
// answers no server request. One owner calls one operation at a time; a reply that arrives
// after the client is gone is dropped.
class MCPStreamableHTTPClient {
public:
    static constexpr const char* kProtocolVersion = "2025-03-26";
    // tools/list stops once this many names are in (the last page is kept whole) ...
    static constexpr int kToolNameLimit = 250;
    // ... or after this many pages, or when a server repeats a cursor.
    static constexpr int kPageLimit = 25;
    // A reply body larger than this is refused unread.
    static constexpr qsizetype kMaximumBodyBytes = 4 * 1024 * 1024;

    template <class T>
    using Done = std::function<void(Expected<T, PluginConnectionError>)>;
    struct Reply {
        QJsonObject message;
        std::optional<QString> sessionID;
    };

    MCPStreamableHTTPClient(QUrl endpoint, QString bearer, QString vendorName, std::optional<QString> invalidKeyHint,
                            MCPKeyCheckTransport transport);
    MCPStreamableHTTPClient(const MCPStreamableHTTPClient&) = delete;
    MCPStreamableHTTPClient& operator=(const MCPStreamableHTTPClient&) = delete;

    void initialize(std::function<void(std::optional<PluginConnectionError>)> done);
    void listTools(Done<QStringList> done);
    void callTool(const QString& name, const QJsonObject& arguments, Done<QJsonObject> done);

    const std::optional<QString>& sessionID() const { return m_sessionID; }
    // Who answered the handshake: the server's name and version as it sent them.
    const std::optional<MCPServerInfo>& serverInfo() const { return m_serverInfo; }

    // Posts one message and picks its reply.
    void send(const QJsonObject& message, Done<Reply> done);

    // The JSON objects of an event-stream body, one per "data:" line, in order.
    static QList<QJsonObject> decodeEventStream(const QByteArray& body);
    // The reply to the request of `requestID` among `messages`.
    static QJsonObject pickReply(const QList<QJsonObject>& messages, std::optional<qint64> requestID);

private:
    QJsonObject request(const QString& method, const QJsonObject& params);
    void pageTools(std::shared_ptr<struct MCPKeyCheckPaging> paging, Done<QStringList> done);
    PluginConnectionError decodeFailure(const MCPKeyCheckTransportError& error) const;

    const QUrl m_endpoint;
    const QString m_bearer;
    const QString m_vendorName;
    const std::optional<QString> m_invalidKeyHint;
    const MCPKeyCheckTransport m_transport;
    std::optional<QString> m_sessionID;
    std::optional<MCPServerInfo> m_serverInfo;
    qint64 m_nextID = 1;
    // Replies check this before they touch the client.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv
