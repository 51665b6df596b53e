#pragma once

#include "PluginHTTPHeaders.h"

#include <QByteArray>
#include <QString>

namespace qv {

// What a handler answers. The server adds "Content-Length", "Cache-Control: no-store" and
// "Connection: close" under those exact names, replacing a handler's value for them.
struct PluginHTTPResponse {
    qint64 status = 200;
    PluginHTTPHeaders headers;
    QByteArray body;

    // 202 with no headers and no body: the answer of listeners that only take note.
    static const PluginHTTPResponse accepted;

    // `status` with the body {"error": message} as compact JSON, "/" written as "\/", and
    // "Content-Type: application/json" unless `extraHeaders` holds that exact name already.
    static PluginHTTPResponse jsonError(qint64 status, const QString& message,
                                        const PluginHTTPHeaders& extraHeaders = {});

    // "OK", "Accepted", "Bad Request", "Unauthorized", "Forbidden", "Not Found", "Method Not
    // Allowed", "Not Acceptable", "Length Required", "Payload Too Large", "Not Implemented", or
    // "Error" for every other status.
    static const char* reasonPhrase(qint64 status);

    // The bytes on the wire: status line, the header lines (the three the server owns
    // included) sorted by their text, a blank line, then the body.
    QByteArray serialized() const;

    bool operator==(const PluginHTTPResponse&) const = default;
};

} // namespace qv
