/*
 * Checks a key by posting JSON-RPC messages over HTTP and turning each answer into a JSON object
 * or a worded connection error. The operations build a message and hand it to send(), which sorts
 * out transport failures, HTTP status, size and body format; they then read the JSON-RPC error and
 * result themselves. The handshake stores the session ID that later posts carry, so it has to come
 * before the tool calls on a server that uses sessions. The pinned transport collects the body in
 * pieces, which lets it stop an oversized answer while it is still arriving.
 */
#include "MCPStreamableHTTPClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>

#include <cmath>

namespace qv {

// State of one tools/list run, shared by its successive page requests. The params are empty for
// the first page and hold the latest cursor after that.
struct MCPKeyCheckPaging {
    QStringList names;
    QJsonObject params;
    QSet<QString> cursors;
    int pages = 0;
};

namespace {

// Looking at one UTF-16 unit at a time is enough, because these breaks are all single units.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0B:
    case 0x0C:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Accepts a JSON number only if it is whole and within 2^53 either way, the range in which a
// double holds integers exactly. So 7.0 gives 7, while 7.5 and the string "7" give nothing.
std::optional<qint64> integerID(const QJsonValue& id)
{
    if (!id.isDouble())
        return std::nullopt;
    const double value = id.toDouble();
    if (value != std::floor(value) || std::abs(value) > 9007199254740992.0)
        return std::nullopt;
    return qint64(value);
}

// A missing member and one of another type both give nothing, while an empty string is still a
// value.
std::optional<QString> stringMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The JSON-RPC error of a reply, worded as its message or else `fallback`.
std::optional<PluginConnectionError> rpcError(const QJsonObject& reply, const QString& fallback)
{
    const QJsonValue error = reply.value(QLatin1String("error"));
    // Only an object counts, so a reply with "error": null beside its result is not taken for a
    // failure.
    if (!error.isObject())
        return std::nullopt;
    return PluginConnectionError::rejected(stringMember(error.toObject(), "message").value_or(fallback));
}

} // namespace

MCPKeyCheckTransport pinnedKeyCheckTransport(std::shared_ptr<PinnedHttpClient> client, PluginPinnedHTTP::Policy policy,
                                             QObject* context)
{
    // The transport shares ownership of the client but only watches the context. Once the context
    // is gone, the reply callback is not called.
    return [client = std::move(client), policy = std::move(policy), context = QPointer<QObject>(context)](
               PinnedHttpRequest request, MCPKeyCheckTransportReply reply) {
        if (!context)
            return;
        // Shared by the piece handler and the completion. Whichever sees `over` set stays silent,
        // so the reply is given only once.
        struct Exchange {
            QByteArray body;
            bool over = false;
            quint64 id = 0;
        };
        auto exchange = std::make_shared<Exchange>();
        // Pieces arrive on the context's thread, as the completion does.
        request.onBodyPiece = [exchange, reply, client](const PinnedHttpResponse& piece) {
            if (exchange->over)
                return;
            exchange->body += piece.body;
            // A body of exactly 4194304 bytes still passes; one byte more cuts it off.
            if (exchange->body.size() <= MCPStreamableHTTPClient::kMaximumBodyBytes)
                return;
            exchange->over = true;
            // The cancel is only queued to the network thread, so further pieces or the completion
            // may already be on their way. The `over` flag set above makes both ignore them.
            client->cancel(exchange->id);
            // The one extra byte is deliberate: send() refuses a body larger than the limit, so a
            // cut to exactly the limit would pass there as a whole answer.
            PinnedHttpResponse cut{piece.status, piece.headers, exchange->body.left(MCPStreamableHTTPClient::kMaximumBodyBytes + 1)};
            exchange->body.clear();
            reply(std::move(cut));
        };
        // The ID is known only after send() returns. Pieces come through the context's event loop,
        // so with the transport called on that thread none can run before the assignment.
        exchange->id = client->send(policy, std::move(request), context, [exchange, reply](PinnedHttpResult result) {
            if (exchange->over)
                return;
            if (!result) {
                const PluginGatewayError error = result.error().gatewayError();
                reply(unexpected(MCPKeyCheckTransportError(error.description())));
                return;
            }
            PinnedHttpResponse response = std::move(*result);
            // The pieces have drained the reply, so the whole body is the one collected here. A
            // refused redirect passes no pieces and ends up with an empty body; its status is what
            // send() goes by.
            response.body = std::move(exchange->body);
            reply(std::move(response));
        });
    };
}

MCPStreamableHTTPClient::MCPStreamableHTTPClient(QUrl endpoint, QString bearer, QString vendorName,
                                                 std::optional<QString> invalidKeyHint, MCPKeyCheckTransport transport)
    : m_endpoint(std::move(endpoint))
    , m_bearer(std::move(bearer))
    , m_vendorName(std::move(vendorName))
    , m_invalidKeyHint(std::move(invalidKeyHint))
    , m_transport(std::move(transport))
{
}

// Each message takes a fresh ID, starting at 1, so that pickReply() can tell its answer from
// others in the same body.
QJsonObject MCPStreamableHTTPClient::request(const QString& method, const QJsonObject& params)
{
    return {{"jsonrpc", "2.0"}, {"id", m_nextID++}, {"method", method}, {"params", params}};
}

PluginConnectionError MCPStreamableHTTPClient::decodeFailure(const MCPKeyCheckTransportError& error) const
{
    if (const auto* worded = std::get_if<PluginConnectionError>(&error))
        return *worded;
    // The two-argument arg() fills both places in one pass, so a percent sign in the vendor name
    // or the error text is not read as a placeholder.
    return PluginConnectionError::unreachable(QStringLiteral("Couldn't reach %1: %2").arg(m_vendorName, std::get<QString>(error)));
}

// The checks run in the order transport, status, size, format, and the first to fail ends the
// call. A body without a JSON object is no error here: it gives an empty message, as suits the
// answer to a notification, and the caller decides what that means.
void MCPStreamableHTTPClient::send(const QJsonObject& message, Done<Reply> done)
{
    PinnedHttpRequest request;
    request.method = "POST";
    request.url = m_endpoint.toString(QUrl::FullyEncoded);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json, text/event-stream"}};
    if (!m_bearer.isEmpty())
        request.headers.append({"Authorization", "Bearer " + m_bearer.toUtf8()});
    // Absent until an initialize reply has brought a session ID.
    if (m_sessionID)
        request.headers.append({"Mcp-Session-Id", m_sessionID->toUtf8()});
    request.body = QJsonDocument(message).toJson(QJsonDocument::Compact);

    // A notification has no ID, which leaves this empty and makes pickReply() take the last
    // message.
    const std::optional<qint64> requestID = integerID(message.value(QLatin1String("id")));
    // The reply may come after the client is destroyed, when `this` dangles. The weak pointer
    // expires with the client and is tested before a member is used.
    std::weak_ptr<bool> alive = m_alive;
    m_transport(std::move(request), [this, alive, requestID, done = std::move(done)](
                                        Expected<PinnedHttpResponse, MCPKeyCheckTransportError> result) {
        if (alive.expired())
            return;
        if (!result) {
            done(unexpected(decodeFailure(result.error())));
            return;
        }
        const PinnedHttpResponse& response = *result;
        if (response.status < 200 || response.status > 299) {
            // These statuses speak about the key or the account and become "rejected". The rest,
            // such as 503 or a redirect that was not followed, become "unreachable" with the
            // number in the text.
            if (response.status == 401 || response.status == 403) {
                QString message = m_vendorName + QStringLiteral(" rejected this key.");
                if (m_invalidKeyHint)
                    message += u' ' + *m_invalidKeyHint;
                done(unexpected(PluginConnectionError::rejected(message)));
            } else if (response.status == 402) {
                done(unexpected(PluginConnectionError::rejected(
                    m_vendorName + QStringLiteral(" says this account's plan doesn't include MCP access."))));
            } else {
                done(unexpected(PluginConnectionError::unreachable(
                    QStringLiteral("%1 answered HTTP %2.").arg(m_vendorName).arg(response.status))));
            }
            return;
        }
        if (response.body.size() > kMaximumBodyBytes) {
            done(unexpected(PluginConnectionError::unreachable(
                m_vendorName + QStringLiteral(" answered with more data than Quorvantel can check."))));
            return;
        }
        std::optional<QString> session;
        for (const auto& [name, value] : response.headers) {
            // HTTP header names ignore case, and the first match wins.
            if (name.compare("Mcp-Session-Id", Qt::CaseInsensitive) == 0) {
                session = QString::fromUtf8(value);
                break;
            }
        }
        const QString contentType = QString::fromLatin1(response.header("Content-Type"));
        QList<QJsonObject> messages;
        // Searched for rather than compared, since the type may be followed by parameters such as
        // a charset. Bodies of other types are tried as JSON.
        if (contentType.contains(QLatin1String("text/event-stream"))) {
            messages = decodeEventStream(response.body);
        } else {
            const QJsonDocument document = QJsonDocument::fromJson(response.body);
            if (document.isObject())
                messages.append(document.object());
        }
        done(Reply{pickReply(messages, requestID), std::move(session)});
    });
}

QList<QJsonObject> MCPStreamableHTTPClient::decodeEventStream(const QByteArray& body)
{
    // Stateless makes a body that ends in the middle of a character an error instead of input
    // waiting for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when the result is converted to a QString, so that has to happen
    // before hasError() is asked.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    QList<QJsonObject> messages;
    qsizetype start = 0;
    const qsizetype length = text.size();
    // Runs one step past the end so that a last line without a break is handled too: for "data:
    // {}" the piece is cut at i = 8.
    for (qsizetype i = 0; i <= length; ++i) {
        if (i < length && !isLineBreak(text[i]))
            continue;
        const QStringView line = QStringView(text).mid(start, i - start);
        // CR LF is one break: the empty piece between them is dropped like any empty line.
        start = i + 1;
        if (!line.startsWith(QLatin1String("data:")))
            continue;
        // Five is the length of "data:". Blanks on both sides go, and a value that is not a JSON
        // object adds no message.
        QStringView value = line.mid(5);
        while (!value.isEmpty() && isBlank(value.front()))
            value = value.mid(1);
        while (!value.isEmpty() && isBlank(value.back()))
            value.chop(1);
        const QJsonDocument document = QJsonDocument::fromJson(value.toUtf8());
        if (document.isObject())
            messages.append(document.object());
    }
    return messages;
}

// An event stream may carry notifications beside the answer, so the ID decides, searched from the
// back. Without a match the last message is taken, which also lets through a closing error whose
// ID is null.
QJsonObject MCPStreamableHTTPClient::pickReply(const QList<QJsonObject>& messages, std::optional<qint64> requestID)
{
    if (messages.isEmpty())
        return {};
    if (requestID) {
        for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
            // The requested ID is set here, so a message without a usable ID cannot match.
            if (integerID(it->value(QLatin1String("id"))) == requestID)
                return *it;
        }
    }
    return messages.last();
}

// Makes two posts, the request and then the notification. `done` gets an error only from the
// first.
void MCPStreamableHTTPClient::initialize(std::function<void(std::optional<PluginConnectionError>)> done)
{
    const QJsonObject params{{"protocolVersion", QLatin1String(kProtocolVersion)},
                             {"capabilities", QJsonObject()},
                             {"clientInfo", QJsonObject{{"name", "QuorvantelOne"}, {"version", "0.1"}}}};
    std::weak_ptr<bool> alive = m_alive;
    send(request(QStringLiteral("initialize"), params), [this, alive, done = std::move(done)](Expected<Reply, PluginConnectionError> reply) {
        if (!reply) {
            done(reply.error());
            return;
        }
        if (auto error = rpcError(reply->message, m_vendorName + QStringLiteral(" refused the connection."))) {
            done(error);
            return;
        }
        // Must be stored before the notification below is sent, so that it already carries the
        // session. A reply without the header clears an earlier session.
        m_sessionID = reply->sessionID;
        // Missing levels turn into empty objects, so a server that sends no serverInfo gets an
        // empty name and version rather than an error.
        const QJsonObject info = reply->message.value(QLatin1String("result")).toObject().value(QLatin1String("serverInfo")).toObject();
        m_serverInfo = MCPServerInfo{info.value(QLatin1String("name")).toString(), info.value(QLatin1String("version")).toString(), QString()};
        // The server learns we are ready; whether it listens changes nothing for the check.
        send(QJsonObject{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
             [alive, done](Expected<Reply, PluginConnectionError>) {
                 if (!alive.expired())
                     done(std::nullopt);
             });
    });
}

void MCPStreamableHTTPClient::listTools(Done<QStringList> done)
{
    pageTools(std::make_shared<MCPKeyCheckPaging>(), std::move(done));
}

// Each reply either ends the run or asks for the next page by calling this again, so one request
// is out at a time. An error on a later page reports the error alone and drops the names gathered
// so far.
void MCPStreamableHTTPClient::pageTools(std::shared_ptr<MCPKeyCheckPaging> paging, Done<QStringList> done)
{
    // Counted before the post, so the reply to the 25th request already meets the page limit.
    ++paging->pages;
    send(request(QStringLiteral("tools/list"), paging->params), [this, paging, done = std::move(done)](Expected<Reply, PluginConnectionError> reply) {
        if (!reply) {
            done(unexpected(reply.error()));
            return;
        }
        if (auto error = rpcError(reply->message, m_vendorName + QStringLiteral(" refused tools/list."))) {
            done(unexpected(*error));
            return;
        }
        const QJsonValue resultValue = reply->message.value(QLatin1String("result"));
        // Tested before toObject(), which would turn a missing result into an empty one and report
        // a listing without tools.
        if (!resultValue.isObject()) {
            done(unexpected(PluginConnectionError::unreachable(m_vendorName + QStringLiteral(" answered tools/list without a result."))));
            return;
        }
        const QJsonObject result = resultValue.toObject();
        for (const QJsonValue& tool : result.value(QLatin1String("tools")).toArray()) {
            const QJsonValue name = tool.toObject().value(QLatin1String("name"));
            if (name.isString())
                paging->names.append(name.toString());
        }
        const std::optional<QString> cursor = stringMember(result, "nextCursor");
        // A server that keeps handing out cursors would page for ever: the name limit, the
        // page limit and a cursor seen before each end the listing with what came.
        if (paging->names.size() >= kToolNameLimit || !cursor || paging->pages >= kPageLimit
            || paging->cursors.contains(*cursor)) {
            // With pages of 100 names the listing ends after the third page and returns 300, not
            // 250.
            done(paging->names);
            return;
        }
        // If the server hands out A, then B, then A again, the third reply finds A here and the
        // run ends after three pages.
        paging->cursors.insert(*cursor);
        paging->params = QJsonObject{{"cursor", *cursor}};
        pageTools(paging, done);
    });
}

// Returns the most structured form there is: structuredContent, else the first text item read as a
// JSON object, else the result itself.
void MCPStreamableHTTPClient::callTool(const QString& name, const QJsonObject& arguments, Done<QJsonObject> done)
{
    send(request(QStringLiteral("tools/call"), QJsonObject{{"name", name}, {"arguments", arguments}}),
         [this, name, done = std::move(done)](Expected<Reply, PluginConnectionError> reply) {
             if (!reply) {
                 done(unexpected(reply.error()));
                 return;
             }
             const QString refused = QStringLiteral("%1 refused %2.").arg(m_vendorName, name);
             if (auto error = rpcError(reply->message, refused)) {
                 done(unexpected(*error));
                 return;
             }
             const QJsonValue resultValue = reply->message.value(QLatin1String("result"));
             if (!resultValue.isObject()) {
                 done(unexpected(PluginConnectionError::unreachable(
                     QStringLiteral("%1 answered %2 without a result.").arg(m_vendorName, name))));
                 return;
             }
             const QJsonObject result = resultValue.toObject();
             std::optional<QString> text;
             for (const QJsonValue& item : result.value(QLatin1String("content")).toArray()) {
                 const QJsonObject content = item.toObject();
                 if (content.value(QLatin1String("type")) == QLatin1String("text")) {
                     text = stringMember(content, "text");
                     // Only the first text item counts, even if its text turns out not to be a
                     // string.
                     break;
                 }
             }
             // A tool reports its own failure inside an ordinary result, which rpcError() does not
             // see. This has to come before structuredContent is read, or a failed call would be
             // returned as a success.
             if (result.value(QLatin1String("isError")) == QJsonValue(true)) {
                 done(unexpected(PluginConnectionError::rejected(text.value_or(refused))));
                 return;
             }
             const QJsonValue structured = result.value(QLatin1String("structuredContent"));
             if (structured.isObject()) {
                 done(structured.toObject());
                 return;
             }
             if (text) {
                 const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
                 if (document.isObject()) {
                     done(document.object());
                     return;
                 }
             }
             done(result);
         });
}

} // namespace qv
