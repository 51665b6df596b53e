#include "MCPStreamableHTTPTransport.h"

#include "MCPSSEParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>

namespace qv {

namespace {

QString str(const char* text) { return QString::fromLatin1(text); }

MCPClientError transportError(const QString& message) { return {MCPClientError::Kind::transport, message, 0}; }

bool isResponse(const QJsonObject& message)
{
    return !message.contains(str("method")) && (message.contains(str("result")) || message.contains(str("error")));
}

// A session id is visible ASCII by the transport rules; anything else could smuggle a
// header line, so it is refused rather than echoed.
bool isValidSessionID(const QByteArray& id)
{
    if (id.isEmpty())
        return false;
    for (char c : id) {
        if (c < 0x21 || c > 0x7E)
            return false;
    }
    return true;
}

MCPClientError statusError(int status, bool hadSession)
{
    switch (status) {
    case 401:
        return {MCPClientError::Kind::unauthorized, str("The MCP server requires authorisation (HTTP 401)."), status};
    case 403:
        return {MCPClientError::Kind::unauthorized, str("The MCP server refused access (HTTP 403)."), status};
    case 402:
        return {MCPClientError::Kind::http, str("The MCP server requires a paid plan for this request (HTTP 402)."), status};
    case 404:
        return {MCPClientError::Kind::http,
                hadSession ? str("The MCP server ended the session and did not keep a new one (HTTP 404).")
                           : str("The MCP server was not found at this address (HTTP 404)."),
                status};
    default:
        return {MCPClientError::Kind::http, str("The MCP server answered HTTP %1.").arg(status), status};
    }
}

} // namespace

struct MCPStreamableHTTPTransport::Exchange {
    QJsonObject message;
    QByteArray body;
    std::optional<JSONRPCID> requestID;
    bool isInitialize = false;
    bool sessionRenewed = false;
    bool authRetried = false;
    int resumptionsWithoutProgress = 0;
    QString sessionUsed;
    // Re-initialising a lost session answers here instead of to the client.
    std::function<void(Expected<QJsonObject, MCPClientError>)> internalReply;

    // The HTTP attempt under way.
    quint64 attempt = 0; // grows with every attempt, so late callbacks of an old one are ignored
    std::optional<quint64> httpID;
    enum class Mode { none, json, sse } mode = Mode::none;
    QByteArray json;
    qsizetype received = 0;
    std::unique_ptr<MCPSSEParser> sse;
    QString lastEventID;
    bool sawEventID = false;
    qint64 retryMilliseconds = 0; // the pause the server asked for before a resumption
    bool answered = false;
    bool finished = false;

    QTimer* idleTimer = nullptr;
    QTimer* overallTimer = nullptr;
    QTimer* firstEventTimer = nullptr;
};

MCPStreamableHTTPTransport::MCPStreamableHTTPTransport(std::shared_ptr<MCPHTTPClient> http,
                                                       MCPStreamableHTTPOptions options, QObject* parent)
    : MCPClientTransport(parent), m_http(std::move(http)), m_options(std::move(options))
{
}

MCPStreamableHTTPTransport::~MCPStreamableHTTPTransport()
{
    for (const ExchangePtr& exchange : std::as_const(m_exchanges)) {
        if (exchange->httpID)
            m_http->cancel(*exchange->httpID);
    }
    if (m_goodbye && m_goodbye->httpID)
        m_http->cancel(*m_goodbye->httpID);
}

void MCPStreamableHTTPTransport::open(Events events) { m_events = std::move(events); }

void MCPStreamableHTTPTransport::send(const QJsonObject& message)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->message = message;
    exchange->body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (message.contains(str("method")) && message.contains(str("id")))
        exchange->requestID = parseJSONRPCID(message.value(str("id")));
    exchange->isInitialize = message.value(str("method")).toString() == QLatin1String("initialize");
    if (exchange->isInitialize)
        m_initializeMessage = message;
    if (m_closed) {
        if (exchange->requestID) {
            QTimer::singleShot(0, this, [this, id = *exchange->requestID] {
                if (!m_closedByUs && m_events.requestFailed)
                    m_events.requestFailed(id, {MCPClientError::Kind::closed, str("The MCP connection is closed."), 0});
            });
        }
        return;
    }
    begin(exchange);
}

void MCPStreamableHTTPTransport::begin(const ExchangePtr& exchange)
{
    m_exchanges.append(exchange);
    exchange->overallTimer = new QTimer(this);
    exchange->overallTimer->setSingleShot(true);
    connect(exchange->overallTimer, &QTimer::timeout, this, [this, exchange] {
        finish(exchange, transportError(str("The MCP server did not finish answering in time.")));
    });
    exchange->overallTimer->start(m_options.resourceTimeout);
    start(exchange, false);
}

MCPHTTPRequest MCPStreamableHTTPTransport::buildRequest(const ExchangePtr& exchange, bool resume) const
{
    MCPHTTPRequest request;
    request.url = m_options.endpoint;
    if (resume) {
        request.method = "GET";
        request.setHeader("Accept", "text/event-stream");
        request.setHeader("Last-Event-ID", exchange->lastEventID.toUtf8());
    } else {
        request.method = "POST";
        request.body = exchange->body;
        request.setHeader("Content-Type", "application/json");
        request.setHeader("Accept", "application/json, text/event-stream");
    }
    if (!m_protocolVersion.isEmpty() && !exchange->isInitialize)
        request.setHeader("MCP-Protocol-Version", m_protocolVersion.toUtf8());
    if (!m_sessionID.isEmpty() && !exchange->isInitialize)
        request.setHeader("Mcp-Session-Id", m_sessionID.toUtf8());
    return request;
}

void MCPStreamableHTTPTransport::start(const ExchangePtr& exchange, bool resume)
{
    stopAttempt(exchange);
    const quint64 attempt = ++exchange->attempt;
    exchange->mode = Exchange::Mode::none;
    exchange->json.clear();
    exchange->received = 0;
    exchange->sse.reset();
    exchange->sessionUsed = exchange->isInitialize ? QString() : m_sessionID;
    MCPHTTPRequest request = buildRequest(exchange, resume);
    if (!m_options.authorizer)
        return dispatch(exchange, std::move(request), attempt);
    m_options.authorizer->authorization(
        this, [this, exchange, attempt, request = std::move(request)](Expected<QByteArray, MCPClientError> header) mutable {
            if (exchange->finished || exchange->attempt != attempt)
                return;
            if (!header)
                return finish(exchange, header.error());
            if (!header->isEmpty())
                request.setHeader("Authorization", *header);
            dispatch(exchange, std::move(request), attempt);
        });
}

void MCPStreamableHTTPTransport::dispatch(const ExchangePtr& exchange, MCPHTTPRequest request, quint64 attempt)
{
    if (m_options.requestModifier)
        m_options.requestModifier(request);
    if (!exchange->idleTimer) {
        exchange->idleTimer = new QTimer(this);
        exchange->idleTimer->setSingleShot(true);
        connect(exchange->idleTimer, &QTimer::timeout, this, [this, exchange] {
            finish(exchange, transportError(str("The MCP server stopped answering.")));
        });
    }
    exchange->idleTimer->start(m_options.requestTimeout);
    MCPHTTPStreamHandlers handlers;
    handlers.head = [this, exchange, attempt](const MCPHTTPHead& head) {
        if (!exchange->finished && exchange->attempt == attempt)
            onHead(exchange, head);
    };
    handlers.data = [this, exchange, attempt](const QByteArray& data) {
        if (!exchange->finished && exchange->attempt == attempt)
            onData(exchange, data);
    };
    handlers.end = [this, exchange, attempt](const std::optional<QString>& failure) {
        if (!exchange->finished && exchange->attempt == attempt) {
            exchange->httpID.reset();
            onEnd(exchange, failure);
        }
    };
    exchange->httpID = m_http->open(std::move(request), this, std::move(handlers));
}

void MCPStreamableHTTPTransport::stopAttempt(const ExchangePtr& exchange)
{
    if (exchange->httpID)
        m_http->cancel(*std::exchange(exchange->httpID, std::nullopt));
    if (exchange->firstEventTimer)
        exchange->firstEventTimer->stop();
    if (exchange->idleTimer)
        exchange->idleTimer->stop();
}

void MCPStreamableHTTPTransport::onHead(const ExchangePtr& exchange, const MCPHTTPHead& head)
{
    exchange->idleTimer->start(m_options.requestTimeout);
    if (head.status < 200 || head.status > 299) {
        const bool hadSession = !exchange->sessionUsed.isEmpty();
        if (head.status == 404 && hadSession && !exchange->sessionRenewed && !exchange->isInitialize) {
            stopAttempt(exchange);
            return renewSession(exchange);
        }
        // A 403 naming insufficient_scope asks for a sign-in with more scope (step-up).
        const bool stepUp = head.status == 403
            && head.header("WWW-Authenticate").toLower().contains("insufficient_scope");
        if ((head.status == 401 || stepUp) && m_options.authorizer && !exchange->authRetried) {
            stopAttempt(exchange);
            return retryAfterAuthorization(exchange, head.header("WWW-Authenticate"));
        }
        return finish(exchange, statusError(head.status, hadSession));
    }
    if (exchange->isInitialize) {
        const QByteArray session = head.header("Mcp-Session-Id");
        if (!session.isEmpty() && !isValidSessionID(session))
            return finish(exchange, MCPClientError{MCPClientError::Kind::protocol, str("The MCP server sent an invalid session id."), 0});
        m_sessionID = QString::fromLatin1(session);
    }
    const QByteArray type = head.header("Content-Type").trimmed().toLower();
    if (type.startsWith("text/event-stream")) {
        exchange->mode = Exchange::Mode::sse;
        exchange->sse = std::make_unique<MCPSSEParser>(m_options.maximumReplyBytes);
        if (!exchange->firstEventTimer) {
            exchange->firstEventTimer = new QTimer(this);
            exchange->firstEventTimer->setSingleShot(true);
            connect(exchange->firstEventTimer, &QTimer::timeout, this, [this, exchange] {
                finish(exchange, transportError(str("The MCP server opened an event stream but sent no event.")));
            });
        }
        exchange->firstEventTimer->start(m_options.firstEventTimeout);
    } else if (type.startsWith("application/json")) {
        exchange->mode = Exchange::Mode::json;
    } else if (exchange->requestID && head.status != 202) {
        finish(exchange, MCPClientError{MCPClientError::Kind::protocol,
                          str("The MCP server answered with an unexpected content type \"%1\".").arg(QString::fromLatin1(type)), 0});
    }
}

void MCPStreamableHTTPTransport::onData(const ExchangePtr& exchange, const QByteArray& data)
{
    exchange->idleTimer->start(m_options.requestTimeout);
    exchange->received += data.size();
    if (exchange->received > m_options.maximumReplyBytes) {
        return dropConnection({MCPClientError::Kind::tooLarge,
                               str("The MCP server sent a reply larger than %1 MiB; the connection was dropped.")
                                   .arg(m_options.maximumReplyBytes / (1024 * 1024)),
                               0});
    }
    if (exchange->mode == Exchange::Mode::json) {
        exchange->json.append(data);
        return;
    }
    if (exchange->mode != Exchange::Mode::sse)
        return;
    QList<MCPSSEEvent> events;
    exchange->sse->feed(data, events);
    if (exchange->sse->sawAnything())
        exchange->firstEventTimer->stop();
    if (const auto retry = exchange->sse->retryMilliseconds())
        exchange->retryMilliseconds = *retry;
    if (exchange->sse->sawEventID()) {
        exchange->sawEventID = true;
        exchange->lastEventID = exchange->sse->lastEventID();
    }
    for (const MCPSSEEvent& event : std::as_const(events)) {
        exchange->resumptionsWithoutProgress = 0;
        if (event.type != QLatin1String("message") || event.data.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(event.data.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            continue; // not a message: skipped, as a client must tolerate
        deliverValue(exchange, document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
        if (exchange->finished)
            return;
    }
    if (exchange->answered)
        finish(exchange, std::nullopt);
}

void MCPStreamableHTTPTransport::onEnd(const ExchangePtr& exchange, const std::optional<QString>& failure)
{
    const bool wantsAnswer = exchange->requestID.has_value();
    if (exchange->mode == Exchange::Mode::sse && wantsAnswer && !exchange->answered) {
        if (exchange->sawEventID && ++exchange->resumptionsWithoutProgress <= m_options.maximumResumptions) {
            // The server may ask for a pause before we come back (its retry field).
            const qint64 pause = std::clamp<qint64>(exchange->retryMilliseconds, 0, 30'000);
            exchange->idleTimer->stop();
            if (pause == 0)
                return start(exchange, true);
            const quint64 attempt = exchange->attempt;
            QTimer::singleShot(pause, this, [this, exchange, attempt] {
                if (!exchange->finished && exchange->attempt == attempt)
                    start(exchange, true);
            });
            return;
        }
        return finish(exchange, transportError(exchange->sawEventID
                                                   ? str("The MCP server's event stream kept ending before the answer.")
                                                   : str("The MCP server ended its event stream before answering.")));
    }
    if (failure)
        return finish(exchange, transportError(str("Could not reach the MCP server: %1").arg(*failure)));
    if (exchange->mode == Exchange::Mode::json) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(exchange->json, &error);
        exchange->json.clear();
        if (error.error != QJsonParseError::NoError || !(document.isObject() || document.isArray()))
            return finish(exchange, MCPClientError{MCPClientError::Kind::protocol, str("The MCP server's reply is not JSON."), 0});
        deliverValue(exchange, document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
        if (exchange->finished)
            return;
    }
    if (wantsAnswer && !exchange->answered)
        return finish(exchange, MCPClientError{MCPClientError::Kind::protocol, str("The MCP server's reply did not answer the request."), 0});
    finish(exchange, std::nullopt);
}

void MCPStreamableHTTPTransport::deliverValue(const ExchangePtr& exchange, const QJsonValue& value)
{
    if (value.isObject())
        return deliver(exchange, value.toObject());
    for (const QJsonValue& element : value.toArray()) {
        if (element.isObject())
            deliver(exchange, element.toObject());
        if (exchange->finished)
            return;
    }
}

void MCPStreamableHTTPTransport::deliver(const ExchangePtr& exchange, const QJsonObject& message)
{
    const bool answersUs = exchange->requestID && isResponse(message)
        && parseJSONRPCID(message.value(str("id"))) == exchange->requestID;
    if (exchange->internalReply) {
        if (answersUs && !exchange->answered) {
            exchange->answered = true;
            exchange->internalReply(message);
        }
        return;
    }
    if (answersUs)
        exchange->answered = true;
    if (!m_closed && m_events.message)
        m_events.message(message);
}

void MCPStreamableHTTPTransport::renewSession(const ExchangePtr& exchange)
{
    exchange->sessionRenewed = true;
    if (exchange->sessionUsed != m_sessionID && !m_renewing)
        return start(exchange, false); // another request renewed it meanwhile
    m_waitingForSession.append(exchange);
    if (m_renewing)
        return;
    if (m_initializeMessage.isEmpty())
        return finish(exchange, statusError(404, true));
    m_renewing = true;
    m_sessionID.clear();
    auto initialize = std::make_shared<Exchange>();
    initialize->message = m_initializeMessage;
    initialize->body = QJsonDocument(m_initializeMessage).toJson(QJsonDocument::Compact);
    initialize->requestID = parseJSONRPCID(m_initializeMessage.value(str("id")));
    initialize->isInitialize = true;
    initialize->sessionRenewed = true;
    initialize->internalReply = [this](Expected<QJsonObject, MCPClientError> answer) {
        m_renewing = false;
        const QList<ExchangePtr> waiting = std::exchange(m_waitingForSession, {});
        std::optional<MCPClientError> failed;
        if (!answer)
            failed = answer.error();
        else if (!answer->value(str("result")).isObject())
            failed = statusError(404, true);
        if (!failed)
            send(QJsonObject{{str("jsonrpc"), str("2.0")}, {str("method"), str("notifications/initialized")}});
        for (const ExchangePtr& waiter : waiting) {
            if (waiter->finished)
                continue;
            if (failed)
                finish(waiter, *failed);
            else
                start(waiter, false);
        }
    };
    begin(initialize);
}

void MCPStreamableHTTPTransport::retryAfterAuthorization(const ExchangePtr& exchange, const QByteArray& challenge)
{
    exchange->authRetried = true;
    const quint64 attempt = exchange->attempt;
    m_options.authorizer->handleUnauthorized(challenge, this, [this, exchange, attempt](std::optional<MCPClientError> error) {
        if (exchange->finished || exchange->attempt != attempt)
            return;
        if (error)
            return finish(exchange, *error);
        start(exchange, false);
    });
}

void MCPStreamableHTTPTransport::finish(const ExchangePtr& exchange, std::optional<MCPClientError> error)
{
    if (exchange->finished)
        return;
    exchange->finished = true;
    stopAttempt(exchange);
    for (QTimer* timer : {exchange->idleTimer, exchange->overallTimer, exchange->firstEventTimer}) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
    m_exchanges.removeOne(exchange);
    m_waitingForSession.removeOne(exchange);
    if (!error || !exchange->requestID || exchange->answered)
        return;
    if (exchange->internalReply)
        return exchange->internalReply(unexpected(*error));
    if (!m_closed && m_events.requestFailed)
        m_events.requestFailed(*exchange->requestID, *error);
}

void MCPStreamableHTTPTransport::dropConnection(const MCPClientError& error)
{
    m_closed = true;
    const QList<ExchangePtr> exchanges = std::exchange(m_exchanges, {});
    for (const ExchangePtr& exchange : exchanges) {
        exchange->requestID.reset(); // the close below fails them all at once
        finish(exchange, std::nullopt);
    }
    if (m_events.closed)
        m_events.closed(error);
}

void MCPStreamableHTTPTransport::close(std::function<void()> done)
{
    const bool wasClosed = std::exchange(m_closed, true);
    m_closedByUs = true;
    const QList<ExchangePtr> exchanges = std::exchange(m_exchanges, {});
    for (const ExchangePtr& exchange : exchanges)
        finish(exchange, std::nullopt);
    if (wasClosed || m_sessionID.isEmpty()) {
        if (done)
            QTimer::singleShot(0, this, std::move(done));
        return;
    }
    // Tell the server the session is over; a 405 (sessions it will not end) is as good.
    auto goodbye = std::make_shared<Exchange>();
    m_goodbye = goodbye;
    goodbye->overallTimer = new QTimer(this);
    goodbye->overallTimer->setSingleShot(true);
    auto ended = std::make_shared<std::function<void()>>(std::move(done));
    auto end = [this, goodbye, ended] {
        if (goodbye->finished)
            return;
        finish(goodbye, std::nullopt);
        m_sessionID.clear();
        if (*ended)
            (*ended)();
    };
    connect(goodbye->overallTimer, &QTimer::timeout, this, end);
    goodbye->overallTimer->start(m_options.requestTimeout);
    MCPHTTPRequest request = buildRequest(goodbye, false);
    request.method = "DELETE";
    request.body.clear();
    request.headers.removeIf([](const auto& pair) {
        return pair.first.compare("Content-Type", Qt::CaseInsensitive) == 0 || pair.first.compare("Accept", Qt::CaseInsensitive) == 0;
    });
    auto sendIt = [this, goodbye, end](MCPHTTPRequest request) {
        if (goodbye->finished)
            return;
        if (m_options.requestModifier)
            m_options.requestModifier(request);
        MCPHTTPStreamHandlers handlers;
        handlers.end = [goodbye, end](const std::optional<QString>&) {
            goodbye->httpID.reset();
            end();
        };
        goodbye->httpID = m_http->open(std::move(request), this, std::move(handlers));
    };
    if (!m_options.authorizer)
        return sendIt(std::move(request));
    m_options.authorizer->authorization(this, [sendIt, request](Expected<QByteArray, MCPClientError> header) mutable {
        if (header && !header->isEmpty())
            request.setHeader("Authorization", *header);
        sendIt(std::move(request));
    });
}

} // namespace qv
