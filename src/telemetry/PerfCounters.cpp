/*
 * Turns ever-growing totals into per-second rates. Counting threads add to atomics without a lock,
 * while view evaluations go through a map under m_lock; takeRates compares both with the totals it
 * saw last time, divides by the elapsed window and leaves a copy for cached(). That copy has its
 * own lock, so its readers do not wait for the computation.
 */
#include "PerfCounters.h"

#include <algorithm>
#include <utility>

namespace qv {

PerfCounters& PerfCounters::shared()
{
    // Never destroyed: counting may still happen on other threads while the process exits.
    static PerfCounters* const instance = new PerfCounters;
    return *instance;
}

void PerfCounters::recordBodyEval(const char* name)
{
    const auto identity = quintptr(name);
    {
        std::lock_guard lock(m_lock);
        auto it = m_bodyEvals.find(identity);
        if (it == m_bodyEvals.end())
            it = m_bodyEvals.insert(identity, BodyEvals{QString::fromUtf8(name)});
        ++it->total;
    }
    add(PerfCounter::renderBodyEvals, 1);
}

PerfRates PerfCounters::takeRates(uint64_t nowNs)
{
    std::lock_guard lock(m_lock);
    PerfRates rates;
    // A start of 0 means there is no earlier window, and one second is assumed. Later windows
    // count as at least 1 ms, which keeps the division finite.
    rates.windowSeconds = m_windowStart != 0
        ? std::max(double(nowNs - m_windowStart) / 1e9, 0.001)
        : 1.0;
    m_windowStart = nowNs;
    for (int i = 0; i < kPerfCounterCount; ++i) {
        const uint64_t total = m_totals[size_t(i)].load(std::memory_order_relaxed);
        // Subtracting unsigned and casting afterwards gives the right difference even across a
        // wrap: from 2^64 - 1 to 4 is 5.
        const auto delta = int64_t(total - m_lastTotals[size_t(i)]);
        m_lastTotals[size_t(i)] = total;
        if (delta != 0)
            rates.perSecond.insert(QString::fromLatin1(name(PerfCounter(i))), double(delta) / rates.windowSeconds);
    }
    for (BodyEvals& view : m_bodyEvals) {
        const int64_t delta = view.total - std::exchange(view.totalAtLastTick, view.total);
        // Views are kept by the address of their name, so two with one text add up here.
        if (delta != 0)
            rates.bodyEvalsPerSecond[view.name] += double(delta) / rates.windowSeconds;
    }
    {
        std::lock_guard cachedLock(m_cachedLock);
        m_cached = rates;
    }
    return rates;
}

PerfRates PerfCounters::cached() const
{
    std::lock_guard lock(m_cachedLock);
    return m_cached;
}

} // namespace qv
