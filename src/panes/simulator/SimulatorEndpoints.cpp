/*
 * Reads a helper's state file content and decides whether the addresses in it may be used.
 * `decode` checks only that the keys are there with the right types; `fromHelperState` then checks
 * the values and builds the endpoints, using `normalizedLoopbackHost` to compare hosts. Either
 * step gives nothing on failure, never a partly filled result.
 */
#include "SimulatorEndpoints.h"

#include "app/store/JSONObjectReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace qv {

std::optional<SimulatorHelperState> SimulatorHelperState::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    JSONObjectReader r(document.object());
    SimulatorHelperState state;
    state.pid = r.required<int>(u"pid");
    state.port = r.required<qint64>(u"port");
    state.device = r.required<QString>(u"device");
    state.url = r.required<QString>(u"url");
    state.streamUrl = r.required<QString>(u"streamUrl");
    state.wsUrl = r.required<QString>(u"wsUrl");
    auto result = r.result(std::move(state));
    if (!result)
        return std::nullopt;
    return std::move(result).value();
}

std::optional<QString> normalizedLoopbackHost(const std::optional<QString>& host)
{
    if (!host)
        return std::nullopt;
    QString h = host->toLower();
    qsizetype start = 0, end = h.size();
    // Brackets go from both ends, so "[::1]" becomes "::1". The bounds keep text made only of
    // brackets from running past its end; it becomes empty and is refused.
    while (start < end && (h.at(start) == u'[' || h.at(start) == u']'))
        ++start;
    while (end > start && (h.at(end - 1) == u'[' || h.at(end - 1) == u']'))
        --end;
    h = h.mid(start, end - start);
    if (h == QLatin1String("localhost") || h == QLatin1String("127.0.0.1") || h == QLatin1String("::1"))
        return h;
    return std::nullopt;
}

namespace {

std::optional<QString> hostOf(const QUrl& url)
{
    if (url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

} // namespace

std::optional<SimulatorEndpoints> SimulatorEndpoints::fromHelperState(const SimulatorHelperState& state)
{
    // Process ids 0 and below address groups in a kill call and 1 is init, so none of them can
    // stand for a helper.
    if (state.pid < 2 || state.port < 1 || state.port > 65535)
        return std::nullopt;
    // Strict mode makes a malformed address invalid instead of having QUrl mend it.
    const QUrl base(state.url, QUrl::StrictMode);
    const QUrl stream(state.streamUrl, QUrl::StrictMode);
    const QUrl ws(state.wsUrl, QUrl::StrictMode);
    if (!base.isValid() || !stream.isValid() || !ws.isValid())
        return std::nullopt;
    if (base.scheme().toLower() != QLatin1String("http") || stream.scheme().toLower() != QLatin1String("http")
        || ws.scheme().toLower() != QLatin1String("ws"))
        return std::nullopt;
    const std::optional<QString> host = normalizedLoopbackHost(hostOf(base));
    if (!host || normalizedLoopbackHost(hostOf(stream)) != host || normalizedLoopbackHost(hostOf(ws)) != host)
        return std::nullopt;
    for (const QUrl* url : {&base, &stream, &ws}) {
        // QUrl gives -1 when no port is written, so an address that relies on the default port
        // fails even if the state says 80.
        if (url->port() != state.port)
            return std::nullopt;
    }
    return SimulatorEndpoints{base, stream, ws, state.pid};
}

} // namespace qv
