/*
 * Converts a set of rates to a JSON object and back, with each map nested as an object under its
 * own key.
 */
#include "PerfRates.h"

#include "PerfJsonReader.h"

namespace qv {

QJsonObject PerfRates::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("windowSeconds"), windowSeconds);
    o.insert(QStringLiteral("perSecond"), numberMapToJson(perSecond));
    o.insert(QStringLiteral("bodyEvalsPerSecond"), numberMapToJson(bodyEvalsPerSecond));
    return o;
}

Expected<PerfRates, QString> PerfRates::fromJson(const QJsonObject& object)
{
    PerfJsonReader r(object);
    PerfRates rates;
    rates.windowSeconds = r.number("windowSeconds");
    if (!readNumberMap(r.object("perSecond"), rates.perSecond))
        r.fail(QStringLiteral("a rate in \"perSecond\" is not a number"));
    if (!readNumberMap(r.object("bodyEvalsPerSecond"), rates.bodyEvalsPerSecond))
        r.fail(QStringLiteral("a rate in \"bodyEvalsPerSecond\" is not a number"));
    // Problems from the reads above are collected in the reader and tested once here, so a caller
    // gets either complete rates or an error, not a half-filled value.
    if (!r.ok())
        return unexpected(r.error());
    return rates;
}

} // namespace qv
