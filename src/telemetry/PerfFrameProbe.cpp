/*
 * Keeps the latest frame intervals in a fixed ring and condenses them into percentiles. A tick
 * turns the gap since the previous timestamp into one ring entry under m_lock; stats() copies the
 * filled part under the same lock and sorts the copy after releasing it, so sorting does not hold
 * up the driving thread. The percentiles cover the ring alone, whereas the longest interval and
 * the late-frame count run over the probe's whole life.
 */
#include "PerfFrameProbe.h"

#include "PerfCounters.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qv {

void PerfFrameProbe::Ring::record(double ms, double nominalMs, PerfCounters& counters)
{
    samples[size_t(head)] = ms;
    head = head + 1 == kRingSize ? 0 : head + 1;
    count = std::min<int64_t>(kRingSize, count + 1);
    // At 60 Hz the limit is 25 ms. A longer interval adds one, however many frames it spanned.
    if (ms > 1.5 * nominalMs) {
        ++dropped;
        counters.add(PerfCounter::renderFramesDropped, 1);
    }
    if (maxMs < ms)
        maxMs = ms;
}

PerfFrameProbe::PerfFrameProbe(PerfCounters* counters)
    : m_counters(counters ? *counters : PerfCounters::shared())
{
}

void PerfFrameProbe::tick(double timestampSeconds)
{
    if (m_lastTimestamp > 0) {
        const double ms = (timestampSeconds - m_lastTimestamp) * 1000.0;
        std::lock_guard lock(m_lock);
        m_ring.record(ms, m_nominal * 1000.0, m_counters);
    }
    m_lastTimestamp = timestampSeconds;
}

void PerfFrameProbe::setNominal(double seconds)
{
    // Written as a negated comparison so that NaN is turned away too.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    std::lock_guard lock(m_lock);
    m_nominal = seconds;
}

PerfFrameStats PerfFrameProbe::stats() const
{
    std::vector<double> sorted;
    sorted.reserve(kRingSize);
    int64_t dropped = 0;
    double maxMs = 0;
    double nominal = 0;
    {
        std::lock_guard lock(m_lock);
        const int64_t n = std::min<int64_t>(m_ring.count, kRingSize);
        // Until the ring is full, its entries lie at indexes 0 to n - 1. Afterwards they are out
        // of time order, which the sort makes irrelevant.
        sorted.assign(m_ring.samples.begin(), m_ring.samples.begin() + n);
        dropped = m_ring.dropped;
        maxMs = m_ring.maxMs;
        nominal = m_nominal;
    }
    std::sort(sorted.begin(), sorted.end());
    PerfFrameStats s;
    s.nominalHz = nominal > 0 ? 1.0 / nominal : 0;
    s.sampled = int64_t(sorted.size());
    s.p50Ms = percentile(0.5, sorted);
    s.p95Ms = percentile(0.95, sorted);
    s.p99Ms = percentile(0.99, sorted);
    s.maxMs = maxMs;
    s.dropped = dropped;
    return s;
}

double PerfFrameProbe::percentile(double p, const std::vector<double>& sorted)
{
    if (sorted.empty())
        return 0;
    // With 600 samples, p = 0.95 gives 0.95 * 599 = 569.05, so index 569.
    const size_t last = sorted.size() - 1;
    // std::round takes halves away from zero; a p outside 0…1 (or none) keeps to the ends.
    const double at = std::round(p * double(last));
    if (!(at > 0))
        return sorted.front();
    return at >= double(last) ? sorted[last] : sorted[size_t(at)];
}

} // namespace qv
