#include "MCPClient.h"

#include <QJsonArray>
#include <QSet>
#include <QTimer>

namespace qv {

namespace {

QString str(const char* text) { return QString::fromLatin1(text); }

MCPClientError protocolError(const QString& message) { return {MCPClientError::Kind::protocol, message, 0}; }

} // namespace

struct MCPToolPaging {
    QList<QJsonObject> tools;
    QSet<QString> cursorsSeen;
    std::optional<QString> cursor;
    MCPClient::Done<QList<QJsonObject>> done;
};

Expected<MCPInitializeResult, QString> parseMCPInitializeResult(const QJsonObject& result)
{
    const QJsonValue version = result.value(str("protocolVersion"));
    if (!version.isString())
        return unexpected(str("The MCP server's initialize answer names no protocol version."));
    if (!isSupportedMCPProtocolVersion(version.toString()))
        return unexpected(str("The MCP server speaks protocol version \"%1\", which Quorvantel does not support.")
                              .arg(version.toString()));
    const QJsonValue capabilities = result.value(str("capabilities"));
    if (!capabilities.isObject())
        return unexpected(str("The MCP server's initialize answer carries no capabilities."));
    MCPInitializeResult parsed;
    parsed.protocolVersion = version.toString();
    parsed.offersTools = capabilities.toObject().value(str("tools")).isObject();
    const QJsonObject info = result.value(str("serverInfo")).toObject();
    parsed.server.name = info.value(str("name")).toString();
    parsed.server.version = info.value(str("version")).toString();
    parsed.server.instructions = result.value(str("instructions")).toString();
    return parsed;
}

Expected<MCPToolsPage, QString> parseMCPToolsPage(const QJsonObject& result)
{
    const QJsonValue tools = result.value(str("tools"));
    if (!tools.isArray())
        return unexpected(str("The MCP server's tools/list answer holds no tool list."));
    MCPToolsPage page;
    for (const QJsonValue& tool : tools.toArray()) {
        if (!tool.isObject() || !tool.toObject().value(str("name")).isString())
            return unexpected(str("The MCP server's tools/list answer holds a tool without a name."));
        page.tools.append(tool.toObject());
    }
    const QJsonValue cursor = result.value(str("nextCursor"));
    if (cursor.isString())
        page.nextCursor = cursor.toString();
    else if (!cursor.isUndefined() && !cursor.isNull())
        return unexpected(str("The MCP server's tools/list answer has a cursor that is not a string."));
    return page;
}

Expected<MCPCallToolResult, QString> parseMCPCallToolResult(const QJsonObject& result)
{
    MCPCallToolResult parsed;
    const QJsonValue content = result.value(str("content"));
    if (content.isArray())
        parsed.content = content.toArray();
    else if (!content.isUndefined())
        return unexpected(str("The MCP server's tools/call answer has content that is not a list."));
    const QJsonValue isError = result.value(str("isError"));
    if (isError.isBool())
        parsed.isError = isError.toBool();
    else if (!isError.isUndefined() && !isError.isNull())
        return unexpected(str("The MCP server's tools/call answer has an isError that is not a boolean."));
    const QJsonValue structured = result.value(str("structuredContent"));
    if (structured.isObject())
        parsed.structuredContent = structured.toObject();
    return parsed;
}

MCPClient::MCPClient(Identity identity, std::unique_ptr<MCPClientTransport> transport, QObject* parent)
    : QObject(parent), m_identity(std::move(identity)), m_transport(std::move(transport))
{
}

// Nothing is reported once the client is gone; the transport goes with it and ends its
// connection without a farewell.
MCPClient::~MCPClient() = default;

void MCPClient::failLater(Reply reply, MCPClientError error)
{
    QTimer::singleShot(0, this, [reply = std::move(reply), error = std::move(error)] { reply(unexpected(error)); });
}

void MCPClient::request(const QString& method, std::optional<QJsonObject> params, Reply reply)
{
    if (m_state == State::closed || m_state == State::idle)
        return failLater(std::move(reply), {MCPClientError::Kind::closed, str("The MCP client is not connected."), 0});
    const qint64 id = m_nextID++;
    QJsonObject message{{str("jsonrpc"), str("2.0")}, {str("id"), id}, {str("method"), method}};
    if (params)
        message.insert(str("params"), *params);
    m_pending.insert(id, std::move(reply));
    m_transport->send(message);
}

void MCPClient::connectToServer(Done<MCPInitializeResult> done)
{
    if (m_state != State::idle) {
        QTimer::singleShot(0, this, [done] {
            done(unexpected(MCPClientError{MCPClientError::Kind::closed, str("The MCP client was already connected."), 0}));
        });
        return;
    }
    m_state = State::connecting;
    m_opened = true;
    m_transport->open({[this](const QJsonObject& message) { onMessage(message); },
                       [this](const JSONRPCID& id, const MCPClientError& error) { onRequestFailed(id, error); },
                       [this](const MCPClientError& error) { onClosed(error); }});
    const QJsonObject params{{str("protocolVersion"), QString::fromLatin1(kMCPProtocolVersions[0])},
                             {str("capabilities"), QJsonObject{}},
                             {str("clientInfo"), QJsonObject{{str("name"), m_identity.name}, {str("version"), m_identity.version}}}};
    request(str("initialize"), params, [this, done](Expected<QJsonObject, MCPClientError> answer) {
        if (!answer) {
            disconnectFromServer();
            return done(unexpected(answer.error()));
        }
        auto parsed = parseMCPInitializeResult(*answer);
        if (!parsed) {
            disconnectFromServer();
            return done(unexpected(protocolError(parsed.error())));
        }
        m_server = *parsed;
        m_state = State::connected;
        m_transport->setProtocolVersion(parsed->protocolVersion);
        m_transport->send(QJsonObject{{str("jsonrpc"), str("2.0")}, {str("method"), str("notifications/initialized")}});
        done(*parsed);
    });
}

void MCPClient::ping(Done<std::monostate> done)
{
    request(str("ping"), std::nullopt, [done](Expected<QJsonObject, MCPClientError> answer) {
        if (!answer)
            return done(unexpected(answer.error()));
        done(std::monostate{});
    });
}

std::optional<MCPClientError> MCPClient::needsTools() const
{
    if (m_state == State::connected && !(m_server && m_server->offersTools))
        return MCPClientError{MCPClientError::Kind::capability, str("The MCP server does not offer tools."), 0};
    return std::nullopt;
}

void MCPClient::listTools(std::optional<QString> cursor, Done<MCPToolsPage> done)
{
    Reply reply = [done](Expected<QJsonObject, MCPClientError> answer) {
        if (!answer)
            return done(unexpected(answer.error()));
        auto page = parseMCPToolsPage(*answer);
        if (!page)
            return done(unexpected(protocolError(page.error())));
        done(std::move(*page));
    };
    if (const auto refused = needsTools())
        return failLater(std::move(reply), *refused);
    std::optional<QJsonObject> params;
    if (cursor)
        params = QJsonObject{{str("cursor"), *cursor}};
    request(str("tools/list"), params, std::move(reply));
}

void MCPClient::listAllTools(Done<QList<QJsonObject>> done)
{
    auto paging = std::make_shared<MCPToolPaging>();
    paging->done = std::move(done);
    pageOn(std::move(paging));
}

void MCPClient::pageOn(std::shared_ptr<MCPToolPaging> paging)
{
    listTools(paging->cursor, [this, paging](Expected<MCPToolsPage, MCPClientError> page) {
        if (!page)
            return paging->done(unexpected(page.error()));
        paging->tools.append(page->tools);
        // A server that hands out a cursor it gave before would be paged for ever.
        if (!page->nextCursor || paging->cursorsSeen.contains(*page->nextCursor))
            return paging->done(std::move(paging->tools));
        paging->cursorsSeen.insert(*page->nextCursor);
        paging->cursor = page->nextCursor;
        pageOn(paging);
    });
}

void MCPClient::callTool(const QString& name, std::optional<QJsonObject> arguments, Done<MCPCallToolResult> done)
{
    Reply reply = [done](Expected<QJsonObject, MCPClientError> answer) {
        if (!answer)
            return done(unexpected(answer.error()));
        auto result = parseMCPCallToolResult(*answer);
        if (!result)
            return done(unexpected(protocolError(result.error())));
        done(std::move(*result));
    };
    if (const auto refused = needsTools())
        return failLater(std::move(reply), *refused);
    QJsonObject params{{str("name"), name}};
    if (arguments)
        params.insert(str("arguments"), *arguments);
    request(str("tools/call"), params, std::move(reply));
}

void MCPClient::disconnectFromServer(std::function<void()> done)
{
    const bool wasOpen = m_opened && m_state != State::closed;
    m_state = State::closed;
    failAll({MCPClientError::Kind::closed, str("The MCP client was disconnected."), 0});
    if (!wasOpen) {
        if (done)
            QTimer::singleShot(0, this, std::move(done));
        return;
    }
    m_transport->close([done = std::move(done)] {
        if (done)
            done();
    });
}

void MCPClient::failAll(const MCPClientError& error)
{
    const QHash<qint64, Reply> pending = std::exchange(m_pending, {});
    for (const Reply& reply : pending)
        failLater(reply, error);
}

void MCPClient::onMessage(const QJsonObject& message)
{
    const QJsonValue method = message.value(str("method"));
    const std::optional<JSONRPCID> id = message.contains(str("id")) ? parseJSONRPCID(message.value(str("id"))) : std::nullopt;
    if (method.isString()) {
        if (!id)
            return; // a notification: nothing here listens to any
        // We declared no capabilities, so the only request we can serve is ping.
        if (method.toString() == QLatin1String("ping"))
            m_transport->send(jsonRPCResult(*id, {}));
        else
            m_transport->send(jsonRPCError(*id, {JSONRPCError::methodNotFound, str("Method not found"), {}}));
        return;
    }
    if (!id || !std::holds_alternative<qint64>(*id))
        return; // not an answer to anything we sent
    const auto found = m_pending.find(std::get<qint64>(*id));
    if (found == m_pending.end())
        return;
    const Reply reply = found.value();
    m_pending.erase(found);
    const QJsonValue error = message.value(str("error"));
    if (error.isObject()) {
        const QJsonObject object = error.toObject();
        QString text = object.value(str("message")).toString();
        if (text.isEmpty())
            text = str("The MCP server refused the request.");
        return reply(unexpected(MCPClientError{MCPClientError::Kind::server, text, object.value(str("code")).toInt()}));
    }
    const QJsonValue result = message.value(str("result"));
    if (!result.isObject())
        return reply(unexpected(protocolError(str("The MCP server answered without a result."))));
    reply(result.toObject());
}

void MCPClient::onRequestFailed(const JSONRPCID& id, const MCPClientError& error)
{
    if (!std::holds_alternative<qint64>(id))
        return;
    if (const Reply reply = m_pending.take(std::get<qint64>(id)))
        reply(unexpected(error));
}

void MCPClient::onClosed(const MCPClientError& error)
{
    m_state = State::closed;
    const QHash<qint64, Reply> pending = std::exchange(m_pending, {});
    for (const Reply& reply : pending)
        reply(unexpected(error));
}

} // namespace qv
