/*
 * Converts frame statistics to a flat JSON object and back under the same keys. Decoding is strict
 * about all seven members, so one added to either direction must be added to the other as well.
 */
#include "PerfFrameStats.h"

#include "PerfJsonReader.h"

namespace qv {

QJsonObject PerfFrameStats::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("nominalHz"), nominalHz);
    o.insert(QStringLiteral("sampled"), qint64(sampled));
    o.insert(QStringLiteral("p50Ms"), p50Ms);
    o.insert(QStringLiteral("p95Ms"), p95Ms);
    o.insert(QStringLiteral("p99Ms"), p99Ms);
    o.insert(QStringLiteral("maxMs"), maxMs);
    o.insert(QStringLiteral("dropped"), qint64(dropped));
    return o;
}

Expected<PerfFrameStats, QString> PerfFrameStats::fromJson(const QJsonObject& object)
{
    PerfJsonReader r(object);
    PerfFrameStats f;
    f.nominalHz = r.number("nominalHz");
    f.sampled = r.integer("sampled");
    f.p50Ms = r.number("p50Ms");
    f.p95Ms = r.number("p95Ms");
    f.p99Ms = r.number("p99Ms");
    f.maxMs = r.number("maxMs");
    f.dropped = r.integer("dropped");
    // One check after all the reads is enough, because the reader keeps its first error; the
    // partly filled record is then discarded.
    if (!r.ok())
        return unexpected(r.error());
    return f;
}

} // namespace qv
