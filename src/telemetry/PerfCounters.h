#pragma once

#include "PerfCounter.h"
#include "PerfRates.h"

#include <QHash>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace qv {

// Running totals of every counter since the process started, and the per-second rates the
// sampler's tick turns them into. One process-wide instance; tests may make their own.
class PerfCounters {
public:
    PerfCounters() = default;
    PerfCounters(const PerfCounters&) = delete;
    PerfCounters& operator=(const PerfCounters&) = delete;

    static PerfCounters& shared();

    // Adds with wrap-around. An atomic add per counter: counting happens on every thread
    // that moves bytes, and must never wait for a tick in progress.
    void add(PerfCounter counter, int64_t amount)
    {
        m_totals[size_t(counter)].fetch_add(uint64_t(amount), std::memory_order_relaxed);
    }

    int64_t total(PerfCounter counter) const
    {
        return int64_t(m_totals[size_t(counter)].load(std::memory_order_relaxed));
    }

    // One evaluation of the view whose static name text is `name`. Keyed by the text's
    // address, so the hot path hashes a word; the name is copied once per view.
    void recordBodyEval(const char* name);

    // Closes the window at `nowNs` (monotonic nanoseconds): rates of everything that moved
    // since the previous call, which become the cached rates.
    PerfRates takeRates(uint64_t nowNs);

    // The rates of the latest takeRates; empty before the first.
    PerfRates cached() const;

private:
    std::array<std::atomic<uint64_t>, kPerfCounterCount> m_totals{};

    struct BodyEvals {
        QString name;
        int64_t total = 0;
        int64_t totalAtLastTick = 0;
    };

    // Held by takeRates and body evaluations; order is always m_lock, then m_cachedLock.
    std::mutex m_lock;
    std::array<uint64_t, kPerfCounterCount> m_lastTotals{};
    QHash<quintptr, BodyEvals> m_bodyEvals;
    uint64_t m_windowStart = 0;

    mutable std::mutex m_cachedLock;
    PerfRates m_cached;
};

} // namespace qv
