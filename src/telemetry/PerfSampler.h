#pragma once

#include "PerfFrameStats.h"
#include "PerfHangSummary.h"
#include "PerfLock.h"
#include "PerfQueue.h"
#include "PerfSample.h"
#include "ProcessCounters.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qv {

class PerfFrameProbe;
class MainThreadWatchdog;

// The shared state of the process sampler: the main-thread interval stack, the frame-probe
// slot, the latest sample, the hang summary and the sampling's running state. Each field
// has its own lock, held only for a short copy or update; only the lifecycle lock is held
// longer, around starting and stopping the sampling.
class PerfSampler {
public:
    struct Lifecycle {
        bool running = false;
        std::shared_ptr<MainThreadWatchdog> watchdog;
    };

    // What the sampling keeps between ticks; touched only by tasks on queue().
    struct QueueState {
        std::optional<ProcessCounters> previous;
        uint64_t previousAt = 0;
        std::optional<QDateTime> lastRequestStamp;
    };

    static constexpr int kMainIntervalDepth = 32;

    PerfSampler();
    PerfSampler(const PerfSampler&) = delete;
    PerfSampler& operator=(const PerfSampler&) = delete;

    static PerfSampler& shared();

    PerfQueue& queue() { return m_queue; }
    QueueState& queueState() { return m_queueState; }

    // Runs `f` with the lifecycle held.
    template <class F>
    auto withLifecycle(F&& f)
    {
        std::lock_guard lock(m_lifecycleLock);
        return f(m_lifecycle);
    }

    std::shared_ptr<PerfFrameProbe> frameProbe() const;
    void setFrameProbe(std::shared_ptr<PerfFrameProbe> probe);
    // The held probe's statistics; none without a probe.
    std::optional<PerfFrameStats> frameStats() const;

    std::optional<PerfSample> latestSample() const;
    void setLatestSample(const PerfSample& sample);

    PerfHangSummary hangSummary() const;
    void addToHangSummary(const PerfHangSummary::Hang& hang);

    // The main-thread interval stack, oldest first. A push onto a full stack drops the
    // oldest entry and answers it.
    std::optional<uint16_t> pushMainInterval(uint16_t signpost);
    // Removes the newest entry of that signpost; nothing when there is none.
    void popMainInterval(uint16_t signpost);
    std::optional<uint16_t> topMainInterval() const;
    std::vector<uint16_t> mainIntervals() const;

    // Sets the stack's overflow flag and answers whether it was already set.
    bool markDepthWarned();
    bool depthWarned() const;

private:
    PerfQueue m_queue;
    QueueState m_queueState;

    std::mutex m_lifecycleLock;
    Lifecycle m_lifecycle;

    mutable std::mutex m_frameProbeLock;
    std::shared_ptr<PerfFrameProbe> m_frameProbe;

    mutable std::mutex m_sampleLock;
    std::optional<PerfSample> m_sample;

    mutable std::mutex m_hangLock;
    PerfHangSummary m_hangs;

    mutable PerfLock m_mainIntervalLock;
    std::array<uint16_t, kMainIntervalDepth> m_mainInterval{};
    int m_mainIntervalCount = 0;

    mutable PerfLock m_warnedDepthLock;
    bool m_warnedDepth = false;
};

} // namespace qv
