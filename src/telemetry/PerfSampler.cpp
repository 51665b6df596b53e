/*
 * Keeps the sampler's shared state behind small separate locks and hands out copies, so callers
 * work on their results without holding one. The main-thread interval stack is a fixed array with
 * a count: slots below the count are live, oldest first, and pushes and pops shift entries in
 * place without allocating.
 */
#include "PerfSampler.h"

#include "PerfFrameProbe.h"

#include <algorithm>

namespace qv {

PerfSampler::PerfSampler() : m_queue("perf.sampler") {}

PerfSampler& PerfSampler::shared()
{
    // Created on the heap and not deleted, so no destructor joins the queue's thread while the
    // process exits.
    static PerfSampler* const instance = new PerfSampler;
    return *instance;
}

std::shared_ptr<PerfFrameProbe> PerfSampler::frameProbe() const
{
    std::lock_guard lock(m_frameProbeLock);
    return m_frameProbe;
}

void PerfSampler::setFrameProbe(std::shared_ptr<PerfFrameProbe> probe)
{
    std::lock_guard lock(m_frameProbeLock);
    m_frameProbe = std::move(probe);
}

std::optional<PerfFrameStats> PerfSampler::frameStats() const
{
    // The slot's lock is released before the ring's is taken.
    const std::shared_ptr<PerfFrameProbe> probe = frameProbe();
    if (!probe)
        return std::nullopt;
    // The local shared_ptr keeps the probe alive here even if setFrameProbe replaces it meanwhile.
    return probe->stats();
}

std::optional<PerfSample> PerfSampler::latestSample() const
{
    std::lock_guard lock(m_sampleLock);
    return m_sample;
}

void PerfSampler::setLatestSample(const PerfSample& sample)
{
    std::lock_guard lock(m_sampleLock);
    m_sample = sample;
}

PerfHangSummary PerfSampler::hangSummary() const
{
    std::lock_guard lock(m_hangLock);
    return m_hangs;
}

void PerfSampler::addToHangSummary(const PerfHangSummary::Hang& hang)
{
    std::lock_guard lock(m_hangLock);
    m_hangs.record(hang);
}

std::optional<uint16_t> PerfSampler::pushMainInterval(uint16_t signpost)
{
    std::lock_guard lock(m_mainIntervalLock);
    std::optional<uint16_t> dropped;
    // With 32 entries held, slot 0 is saved for the caller, slots 1 to 31 move down to 0 to 30,
    // and the new entry lands in slot 31.
    if (m_mainIntervalCount == kMainIntervalDepth) {
        dropped = m_mainInterval[0];
        std::copy(m_mainInterval.begin() + 1, m_mainInterval.end(), m_mainInterval.begin());
        --m_mainIntervalCount;
    }
    m_mainInterval[size_t(m_mainIntervalCount++)] = signpost;
    return dropped;
}

void PerfSampler::popMainInterval(uint16_t signpost)
{
    std::lock_guard lock(m_mainIntervalLock);
    // Searching from the newest end lets intervals finish out of order: popping 3 from 3, 5, 3, 7
    // leaves 3, 5, 7. An entry that is no longer there changes nothing.
    for (int i = m_mainIntervalCount - 1; i >= 0; --i) {
        if (m_mainInterval[size_t(i)] != signpost)
            continue;
        std::copy(m_mainInterval.begin() + i + 1, m_mainInterval.begin() + m_mainIntervalCount,
                  m_mainInterval.begin() + i);
        --m_mainIntervalCount;
        return;
    }
}

std::optional<uint16_t> PerfSampler::topMainInterval() const
{
    std::lock_guard lock(m_mainIntervalLock);
    if (m_mainIntervalCount == 0)
        return std::nullopt;
    return m_mainInterval[size_t(m_mainIntervalCount - 1)];
}

std::vector<uint16_t> PerfSampler::mainIntervals() const
{
    std::lock_guard lock(m_mainIntervalLock);
    return {m_mainInterval.begin(), m_mainInterval.begin() + m_mainIntervalCount};
}

bool PerfSampler::markDepthWarned()
{
    std::lock_guard lock(m_warnedDepthLock);
    // Reading and setting under one hold means that only one of several competing threads sees
    // false.
    return std::exchange(m_warnedDepth, true);
}

bool PerfSampler::depthWarned() const
{
    std::lock_guard lock(m_warnedDepthLock);
    return m_warnedDepth;
}

} // namespace qv
