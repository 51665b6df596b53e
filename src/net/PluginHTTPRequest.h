#pragma once

#include "PluginHTTPHeaders.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv {

// One request as the loopback server read it: the first two tokens of the request line
// exactly as sent (no percent-decoding, query kept), the trimmed header lines and exactly the
// body bytes that Content-Length declared.
struct PluginHTTPRequest {
    QString method;
    QString path;
    PluginHTTPHeaders headers;
    QByteArray body;

    // The value of the first header line whose name equals `name` ignoring case. Which of two
    // lines whose names differ only in case wins is the earlier one, but callers must not
    // rely on it.
    std::optional<QString> header(QStringView name) const { return headers.firstIgnoringCase(name); }

    bool operator==(const PluginHTTPRequest&) const = default;
};

} // namespace qv
