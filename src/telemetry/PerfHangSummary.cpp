/*
 * Accumulates stalls as running totals plus a bounded list of the newest, and carries both through
 * JSON. The totals cover all recorded stalls while the list drops its oldest entry once full, so
 * the count may exceed the list's length; decoding does not compare the two.
 */
#include "PerfHangSummary.h"

#include "PerfJsonReader.h"

namespace qv {

void PerfHangSummary::record(const Hang& hang)
{
    count += 1;
    if (worstMs <= hang.durationMs)
        worstMs = hang.durationMs;
    totalMs += hang.durationMs;
    // Removing before appending holds the list at 20 entries, oldest first: the 21st stall pushes
    // out the first.
    if (recent.size() >= kRecentLimit)
        recent.removeFirst();
    recent.append(hang);
}

QJsonObject PerfHangSummary::Hang::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("atUptimeMs"), atUptimeMs);
    o.insert(QStringLiteral("durationMs"), durationMs);
    if (during)
        o.insert(QStringLiteral("during"), *during);
    return o;
}

Expected<PerfHangSummary::Hang, QString> PerfHangSummary::Hang::fromJson(const QJsonObject& object)
{
    PerfJsonReader r(object);
    Hang h;
    h.atUptimeMs = r.number("atUptimeMs");
    h.durationMs = r.number("durationMs");
    // An absent or null "during" leaves the optional empty, but a value of another type is still
    // an error, raised by string().
    if (r.has("during"))
        h.during = r.string("during");
    if (!r.ok())
        return unexpected(r.error());
    return h;
}

QJsonObject PerfHangSummary::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("count"), qint64(count));
    o.insert(QStringLiteral("worstMs"), worstMs);
    o.insert(QStringLiteral("totalMs"), totalMs);
    QJsonArray list;
    for (const Hang& h : recent)
        list.append(h.toJson());
    o.insert(QStringLiteral("recent"), list);
    return o;
}

Expected<PerfHangSummary, QString> PerfHangSummary::fromJson(const QJsonObject& object)
{
    PerfJsonReader r(object);
    PerfHangSummary s;
    s.count = r.integer("count");
    s.worstMs = r.number("worstMs");
    s.totalMs = r.number("totalMs");
    // If "recent" is missing or not an array, this loops over an empty array and the error already
    // recorded stands.
    for (const QJsonValue& v : r.array("recent")) {
        if (!v.isObject()) {
            r.fail(QStringLiteral("a hang in \"recent\" is not an object"));
            break;
        }
        auto hang = Hang::fromJson(v.toObject());
        if (!hang) {
            // The nested record was read by its own reader, so its error has to be handed to this
            // one for the final check to see it.
            r.fail(hang.error());
            break;
        }
        s.recent.append(*hang);
    }
    if (!r.ok())
        return unexpected(r.error());
    return s;
}

} // namespace qv
