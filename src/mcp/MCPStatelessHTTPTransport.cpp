#include "MCPStatelessHTTPTransport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace qv {

namespace {

QString str(const char* text) { return QString::fromLatin1(text); }

const QString kContentType = QStringLiteral("Content-Type");
const QString kJSON = QStringLiteral("application/json");

PluginHTTPResponse jsonResponse(qint64 status, const QJsonDocument& document, PluginHTTPHeaders headers = {})
{
    headers.set(kContentType, kJSON);
    return {status, std::move(headers), document.toJson(QJsonDocument::Compact)};
}

PluginHTTPResponse jsonRPCErrorResponse(qint64 status, const std::optional<JSONRPCID>& id, const JSONRPCError& error,
                                        PluginHTTPHeaders headers = {})
{
    return jsonResponse(status, QJsonDocument(jsonRPCError(id, error)), std::move(headers));
}

PluginHTTPResponse invalidRequest(qint64 status, const QString& message, PluginHTTPHeaders headers = {})
{
    return MCPStatelessHTTPTransport::errorResponse(status, {JSONRPCError::invalidRequest, message, {}}, std::move(headers));
}

// A refused message is answered 200 when it was a request the server could read and only
// its params were wrong; otherwise the body as a whole was unusable.
qint64 statusOfRejection(const JSONRPCRejection& rejection)
{
    return rejection.id && rejection.error.code == JSONRPCError::invalidParams ? 200 : 400;
}

// Qt reads only objects and arrays as documents; a lone string or number is still JSON, just
// not a message, and is told apart from a body that is not JSON at all.
bool isLoneJSONScalar(const QByteArray& body)
{
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('{') || trimmed.startsWith('['))
        return false;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + trimmed + ']');
    return wrapped.isArray() && wrapped.array().size() == 1;
}

bool versionTakesBatches(QStringView version)
{
    return version == QLatin1String("2025-03-26") || version == QLatin1String("2024-11-05");
}

// The answers of one batch, gathered from whichever threads the handlers complete on.
class BatchAnswer {
public:
    BatchAnswer(qsizetype count, PluginHTTPResponder respond) : m_answers(count), m_respond(std::move(respond)) {}

    void set(qsizetype slot, QJsonObject answer)
    {
        std::unique_lock lock(m_lock);
        m_answers[slot] = std::move(answer);
        if (++m_filled < m_answers.size())
            return;
        QJsonArray all;
        for (QJsonObject& one : m_answers)
            all.append(std::move(one));
        lock.unlock();
        m_respond(jsonResponse(200, QJsonDocument(all)));
    }

private:
    std::mutex m_lock;
    QList<QJsonObject> m_answers;
    qsizetype m_filled = 0;
    PluginHTTPResponder m_respond;
};

} // namespace

PluginHTTPResponse MCPStatelessHTTPTransport::errorResponse(qint64 status, const JSONRPCError& error,
                                                           PluginHTTPHeaders headers)
{
    return jsonRPCErrorResponse(status, std::nullopt, error, std::move(headers));
}

bool MCPStatelessHTTPTransport::acceptsJSON(QStringView accept)
{
    int bestSpecificity = -1;
    bool bestAccepts = false;
    for (QStringView range : accept.split(u',')) {
        const auto pieces = range.split(u';');
        const QString type = pieces.first().trimmed().toString().toLower();
        int specificity = -1;
        if (type == QLatin1String("application/json"))
            specificity = 2;
        else if (type == QLatin1String("application/*"))
            specificity = 1;
        else if (type == QLatin1String("*/*"))
            specificity = 0;
        if (specificity < 0 || specificity < bestSpecificity)
            continue;
        bool accepts = true;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QStringView parameter = pieces.at(i).trimmed();
            if (parameter.startsWith(QLatin1String("q="), Qt::CaseInsensitive)) {
                bool ok = false;
                const double q = parameter.sliced(2).toDouble(&ok);
                accepts = ok && q > 0;
            }
        }
        bestAccepts = specificity > bestSpecificity ? accepts : bestAccepts || accepts;
        bestSpecificity = specificity;
    }
    return bestAccepts;
}

void MCPStatelessHTTPTransport::handle(const PluginHTTPRequest& request, PluginHTTPResponder respond) const
{
    if (request.method != QLatin1String("POST")) {
        return respond(invalidRequest(405, str("Method Not Allowed: this MCP server takes only POST"),
                                      {{QStringLiteral("Allow"), QStringLiteral("POST")}}));
    }
    if (const auto accept = request.header(u"accept"); accept && !accept->trimmed().isEmpty() && !acceptsJSON(*accept))
        return respond(invalidRequest(406, str("Not Acceptable: the client must accept application/json")));

    QString version = str(kMCPDefaultProtocolVersion);
    if (const auto named = request.header(u"mcp-protocol-version")) {
        if (!isSupportedMCPProtocolVersion(*named)) {
            QStringList known;
            for (const char* v : kMCPProtocolVersions)
                known.append(str(v));
            return respond(invalidRequest(400, QStringLiteral("Bad Request: unsupported MCP-Protocol-Version \"%1\" (supported: %2)")
                                                   .arg(named->left(64), known.join(QLatin1String(", ")))));
        }
        version = *named;
    }

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError && isLoneJSONScalar(request.body))
        return respond(invalidRequest(400, str("Invalid Request: a message must be a JSON object")));
    if (parseError.error != QJsonParseError::NoError) {
        const QString why = QStringLiteral("Parse error: %1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
        return respond(jsonRPCErrorResponse(400, std::nullopt, {JSONRPCError::parseError, why, {}}));
    }

    if (document.isObject()) {
        auto message = parseJSONRPCMessage(document.object());
        if (!message)
            return respond(jsonRPCErrorResponse(statusOfRejection(message.error()), message.error().id, message.error().error));
        const auto* call = std::get_if<JSONRPCRequest>(&*message);
        if (!call)
            return respond(PluginHTTPResponse::accepted);
        m_server->handleRequest(*call, [respond](QJsonObject answer) {
            respond(jsonResponse(200, QJsonDocument(answer)));
        });
        return;
    }

    // An array (anything else failed to parse above).
    if (!versionTakesBatches(version)) {
        return respond(invalidRequest(400, QStringLiteral("Invalid Request: protocol version %1 does not accept batches").arg(version)));
    }
    const QJsonArray batch = document.array();
    if (batch.isEmpty())
        return respond(invalidRequest(400, str("Invalid Request: an empty batch")));

    // Refusals are answered in place; requests are handed to the server once every slot is known.
    QList<std::optional<QJsonObject>> answers;
    QList<JSONRPCRequest> requests;
    for (const QJsonValue& element : batch) {
        auto message = parseJSONRPCMessage(element);
        if (!message) {
            answers.append(jsonRPCError(message.error().id, message.error().error));
        } else if (auto* call = std::get_if<JSONRPCRequest>(&*message)) {
            if (call->method == QLatin1String("initialize")) {
                answers.append(jsonRPCError(call->id, {JSONRPCError::invalidRequest,
                                                       str("Invalid Request: initialize must not be part of a batch"), {}}));
            } else {
                answers.append(std::nullopt);
                requests.append(std::move(*call));
            }
        }
    }
    if (answers.isEmpty())
        return respond(PluginHTTPResponse::accepted);

    auto gathered = std::make_shared<BatchAnswer>(answers.size(), std::move(respond));
    qsizetype next = 0;
    for (qsizetype slot = 0; slot < answers.size(); ++slot) {
        if (answers.at(slot)) {
            gathered->set(slot, *answers.at(slot));
            continue;
        }
        m_server->handleRequest(requests.at(next++), [gathered, slot](QJsonObject answer) {
            gathered->set(slot, std::move(answer));
        });
    }
}

} // namespace qv
