#include "PerfRates.h"

#include "PerfJsonReader.h"

namespace qv {

namespace {

QJsonObject mapToJson(const QMap<QString, double>& map)
{
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

bool mapFromJson(const QJsonObject& o, QMap<QString, double>& out)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isDouble())
            return false;
        out.insert(it.key(), it.value().toDouble());
    }
    return true;
}

} // namespace

QJsonObject PerfRates::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("windowSeconds"), windowSeconds);
    o.insert(QStringLiteral("perSecond"), mapToJson(perSecond));
    o.insert(QStringLiteral("bodyEvalsPerSecond"), mapToJson(bodyEvalsPerSecond));
    return o;
}

Expected<PerfRates, QString> PerfRates::fromJson(const QJsonObject& object)
{
    PerfJsonReader r(object);
    PerfRates rates;
    rates.windowSeconds = r.number("windowSeconds");
    if (!mapFromJson(r.object("perSecond"), rates.perSecond))
        r.fail(QStringLiteral("a rate in \"perSecond\" is not a number"));
    if (!mapFromJson(r.object("bodyEvalsPerSecond"), rates.bodyEvalsPerSecond))
        r.fail(QStringLiteral("a rate in \"bodyEvalsPerSecond\" is not a number"));
    if (!r.ok())
        return unexpected(r.error());
    return rates;
}

} // namespace qv
