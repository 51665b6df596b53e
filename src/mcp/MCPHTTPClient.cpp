#include "MCPHTTPClient.h"

namespace qv {

QByteArray findMCPHTTPHeader(const MCPHTTPHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void MCPHTTPRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    headers.removeIf([&name](const auto& pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QByteArray MCPHTTPRequest::header(const QByteArray& name) const { return findMCPHTTPHeader(headers, name); }

QByteArray MCPHTTPHead::header(const QByteArray& name) const { return findMCPHTTPHeader(headers, name); }

} // namespace qv

#include <QTimer>

#include <memory>

namespace qv {

void fetchMCPHTTP(MCPHTTPClient& http, MCPHTTPRequest request, QObject* context, qsizetype maximumBytes, int timeoutMs,
                  std::function<void(std::optional<MCPHTTPResponse> response, QString failure)> done)
{
    struct State {
        MCPHTTPResponse response;
        quint64 id = 0;
        bool finished = false;
        QTimer* timer = nullptr;
        std::function<void(std::optional<MCPHTTPResponse>, QString)> done;
    };
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    state->timer = new QTimer(context);
    state->timer->setSingleShot(true);
    auto end = [state](std::optional<MCPHTTPResponse> response, QString failure) {
        if (std::exchange(state->finished, true))
            return;
        state->timer->stop();
        state->timer->deleteLater();
        state->done(std::move(response), std::move(failure));
    };
    MCPHTTPStreamHandlers handlers;
    handlers.head = [state](const MCPHTTPHead& head) {
        state->response.status = head.status;
        state->response.headers = head.headers;
    };
    handlers.data = [state, end, &http, maximumBytes](const QByteArray& data) {
        if (state->finished)
            return;
        if (state->response.body.size() + data.size() > maximumBytes) {
            http.cancel(state->id);
            return end(std::nullopt, QStringLiteral("the answer was larger than %1 bytes").arg(maximumBytes));
        }
        state->response.body.append(data);
    };
    handlers.end = [state, end](const std::optional<QString>& failure) {
        if (failure)
            return end(std::nullopt, *failure);
        end(std::move(state->response), {});
    };
    QObject::connect(state->timer, &QTimer::timeout, context, [state, end, &http] {
        http.cancel(state->id);
        end(std::nullopt, QStringLiteral("no answer in time"));
    });
    state->timer->start(timeoutMs);
    state->id = http.open(std::move(request), context, std::move(handlers));
}

} // namespace qv
