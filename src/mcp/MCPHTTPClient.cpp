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
