#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

using MCPHTTPHeaders = QList<QPair<QByteArray, QByteArray>>;

struct MCPHTTPRequest {
    QByteArray method = "POST";
    QString url;
    MCPHTTPHeaders headers;
    QByteArray body;

    // Replaces every header of that name (case-insensitive) with one of this value.
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

struct MCPHTTPHead {
    int status = 0;
    MCPHTTPHeaders headers;

    QByteArray header(const QByteArray& name) const;
};

// An HTTP exchange read as it arrives: the head once, then the body in pieces, then the end
// (with why it failed, if it did). All on the context's thread, in that order; nothing after
// `cancel`.
struct MCPHTTPStreamHandlers {
    std::function<void(const MCPHTTPHead&)> head;
    std::function<void(const QByteArray&)> data;
    std::function<void(std::optional<QString> failure)> end;
};

// What the MCP client's HTTP transport sends through: the app gives it the pinned client of
// plugin code, tests may give it anything that speaks HTTP.
class MCPHTTPClient {
public:
    virtual ~MCPHTTPClient() = default;
    virtual quint64 open(MCPHTTPRequest request, QObject* context, MCPHTTPStreamHandlers handlers) = 0;
    virtual void cancel(quint64 exchange) = 0;
};

QByteArray findMCPHTTPHeader(const MCPHTTPHeaders& headers, const QByteArray& name);

} // namespace qv

namespace qv {

struct MCPHTTPResponse {
    int status = 0;
    MCPHTTPHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return findMCPHTTPHeader(headers, name); }
};

// Sends one request and collects its whole answer, failing with the reason when the body
// passes `maximumBytes` (the exchange is then cancelled) or nothing finishes within
// `timeoutMs`. `done` runs once, on the context's thread, unless the context is gone.
void fetchMCPHTTP(MCPHTTPClient& http, MCPHTTPRequest request, QObject* context, qsizetype maximumBytes, int timeoutMs,
                  std::function<void(std::optional<MCPHTTPResponse> response, QString failure)> done);

} // namespace qv
