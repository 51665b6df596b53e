#include "PluginHTTPResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace qv {

const PluginHTTPResponse PluginHTTPResponse::accepted{202, {}, {}};

PluginHTTPResponse PluginHTTPResponse::jsonError(qint64 status, const QString& message,
                                                 const PluginHTTPHeaders& extraHeaders)
{
    PluginHTTPResponse response{status, extraHeaders, {}};
    // Clients of these endpoints compare error bodies byte for byte, and they escape "/";
    // Qt's writer does not. Inside this one-string object every "/" byte is string content
    // (UTF-8 never uses 0x2F inside a multi-byte sequence), so escaping every one is exact.
    response.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), message}})
                        .toJson(QJsonDocument::Compact)
                        .replace("/", "\\/");
    if (!response.headers.contains(QStringLiteral("Content-Type")))
        response.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return response;
}

const char* PluginHTTPResponse::reasonPhrase(qint64 status)
{
    switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 501: return "Not Implemented";
    default: return "Error";
    }
}

QByteArray PluginHTTPResponse::serialized() const
{
    PluginHTTPHeaders all = headers;
    all.set(QStringLiteral("Content-Length"), QString::number(body.size()));
    all.set(QStringLiteral("Cache-Control"), QStringLiteral("no-store"));
    all.set(QStringLiteral("Connection"), QStringLiteral("close"));

    // Sorted as UTF-8 bytes, which is code-point order (UTF-16 order is not, past U+FFFF).
    QList<QByteArray> lines;
    lines.reserve(all.size());
    qsizetype headBytes = 64;
    for (const auto& [name, value] : all.entries()) {
        lines.append(name.toUtf8() + ": " + value.toUtf8());
        headBytes += lines.last().size() + 2;
    }
    std::sort(lines.begin(), lines.end());

    QByteArray out;
    out.reserve(headBytes + body.size());
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += reasonPhrase(status);
    out += "\r\n";
    out += lines.join("\r\n");
    out += "\r\n\r\n";
    out += body;
    return out;
}

} // namespace qv
