#pragma once

#include <QByteArray>

namespace qv::test {

// A POST with the given header lines (each ending in CR LF) and body.
inline QByteArray post(const QByteArray& headerLines, const QByteArray& body = {})
{
    return "POST /hook HTTP/1.1\r\n" + headerLines + "\r\n" + body;
}

// A request whose header block is exactly `headBytes` long, declaring `bodyLength`.
inline QByteArray requestWithHead(qsizetype headBytes, qint64 bodyLength)
{
    QByteArray head = "POST /p HTTP/1.1\r\nContent-Length: " + QByteArray::number(bodyLength) + "\r\nX-Pad: ";
    head += QByteArray(headBytes - head.size(), 'a');
    return head + "\r\n\r\n";
}

} // namespace qv::test
