/*
 * Collects durations per signpost and condenses them into summaries. A recording is sorted into a
 * histogram bucket and added to its signpost's entry, which is created on first use. Summaries are
 * worked out on demand from those entries under the same lock, so none sees a half-made recording.
 */
#include "PerfStats.h"

#include "PerfJsonReader.h"
#include "base/NumericClamp.h"
#include "PerfSignpostID.h"

#include <algorithm>
#include <cmath>

namespace qv {

PerfStats& PerfStats::shared()
{
    static PerfStats* const instance = new PerfStats;
    return *instance;
}

int PerfStats::bucketIndex(double ms)
{
    if (!(ms > kBaseMs)) // NaN lands in bucket 0 with the non-positive durations
        return 0;
    // Two buckets per doubling: 1 ms is 20 times the base, log2 gives 4.32, doubled 8.64, so
    // bucket 8. 60 s would give 40 and is clamped to 39.
    return clampToInt(std::floor(2.0 * std::log2(ms / kBaseMs)), 0, kBucketCount - 1);
}

double PerfStats::bucketMiddleMs(int bucket)
{
    return kBaseMs * std::pow(2.0, (bucket + 0.5) / 2.0);
}

void PerfStats::Entry::record(double ms, int bucket)
{
    ++count;
    totalMs += ms;
    lastMs = ms;
    if (maxMs < ms)
        maxMs = ms;
    // A bucket saturates rather than overflow (about two billion recordings of one length).
    if (buckets[size_t(bucket)] < INT32_MAX)
        ++buckets[size_t(bucket)];
}

// Walks up the buckets to the one holding the recording of rank ceil(q * count). With nine
// recordings in bucket 8 and one in bucket 20, p50 has rank 5 and gives about 0.95 ms, while p95
// has rank 10 and gives about 61 ms. Being a bucket's middle, the result can lie above maxMs.
double PerfStats::Entry::percentile(double q) const
{
    const auto target = int64_t(std::ceil(q * double(count)));
    int64_t running = 0;
    for (int b = 0; b < kBucketCount; ++b) {
        running += buckets[size_t(b)];
        if (running >= target)
            return bucketMiddleMs(b);
    }
    // Reached when saturated buckets add up to less than the target rank.
    return maxMs;
}

void PerfStats::record(uint16_t signpost, double ms)
{
    // Worked out before locking, so the logarithm does not lengthen the time the lock is held.
    const int bucket = bucketIndex(ms);
    std::lock_guard lock(m_lock);
    m_entries[signpost].record(ms, bucket);
}

std::vector<PerfStats::Summary> PerfStats::summaries() const
{
    std::lock_guard lock(m_lock);
    std::vector<Summary> out;
    out.reserve(m_entries.size());
    for (const auto& [signpost, e] : m_entries) {
        out.push_back(Summary{Perf::signpostName(signpost), e.count, e.totalMs, e.maxMs,
                              e.percentile(0.5), e.percentile(0.95), e.percentile(0.99), e.lastMs});
    }
    // The map has no useful order; signposts with equal totals may come out either way round.
    std::sort(out.begin(), out.end(), [](const Summary& a, const Summary& b) { return a.totalMs > b.totalMs; });
    return out;
}

QJsonObject PerfStats::Summary::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("count"), qint64(count));
    o.insert(QStringLiteral("totalMs"), totalMs);
    o.insert(QStringLiteral("maxMs"), maxMs);
    o.insert(QStringLiteral("p50Ms"), p50Ms);
    o.insert(QStringLiteral("p95Ms"), p95Ms);
    o.insert(QStringLiteral("p99Ms"), p99Ms);
    o.insert(QStringLiteral("lastMs"), lastMs);
    return o;
}

Expected<PerfStats::Summary, QString> PerfStats::Summary::fromJson(const QJsonObject& object)
{
    PerfJsonReader r(object);
    Summary s;
    s.name = r.string("name");
    s.count = r.integer("count");
    s.totalMs = r.number("totalMs");
    s.maxMs = r.number("maxMs");
    s.p50Ms = r.number("p50Ms");
    s.p95Ms = r.number("p95Ms");
    s.p99Ms = r.number("p99Ms");
    s.lastMs = r.number("lastMs");
    if (!r.ok())
        return unexpected(r.error());
    return s;
}

} // namespace qv
