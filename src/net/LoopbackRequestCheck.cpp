/*
 * Compares the lowered Host header as whole text with the two accepted names plus the port, but
 * parses Origin as a URL and looks only at its host; the first mismatch refuses the request.
 */
#include "LoopbackRequestCheck.h"

#include <QUrl>

namespace qv {

bool loopbackHostAndOriginAllowed(const PluginHTTPRequest& request, quint16 port)
{
    if (port == 0)
        return false;
    const auto host = request.header(u"host");
    if (!host)
        return false;
    const QString expectedPort = QLatin1Char(':') + QString::number(port);
    const QString lowered = host->toLower();
    if (lowered != QLatin1String("127.0.0.1") + expectedPort && lowered != QLatin1String("localhost") + expectedPort)
        return false;

    const auto origin = request.header(u"origin");
    if (!origin)
        return true;
    const QUrl url(*origin, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    // An Origin of "null" parses as a relative URL with an empty host, so it is refused here.
    const QString originHost = url.host().toLower();
    return originHost == QLatin1String("127.0.0.1") || originHost == QLatin1String("localhost");
}

} // namespace qv
