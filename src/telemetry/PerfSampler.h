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
#include <functional>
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

    using CounterReader = std::function<std::optional<ProcessCounters>()>;
    using Clock = uint64_t (*)();

    PerfSampler();
    PerfSampler(const PerfSampler&) = delete;
    PerfSampler& operator=(const PerfSampler&) = delete;

    static PerfSampler& shared();

    // Starts the 1 s tick on queue(), the main-thread watchdog and the SIGUSR1 handler, once.
    // The caller holds the lifecycle (withLifecycle). A started sampler must outlive its
    // watchdog's thread: the shared one is never released.
    void start(Lifecycle& lifecycle);
    // Stops all three and drops the frame probe; SIGUSR1 stays ignored from then on.
    void stop();

    // One sampling tick (on queue()): a process sample, the counters' rates, a sample row and
    // the request-file check.
    void tick();
    // Writes the snapshot that SIGUSR1 asked for and says where.
    void handleSnapshotSignal();
    // Writes a snapshot when "snapshot.request" in the telemetry folder has a new date.
    void checkSnapshotRequest();
    // One hang the watchdog saw: counted, summarised, written as a row and logged.
    void recordHang(const PerfHangSummary::Hang& hang);

    // The process's counters and the steady clock unless a test gives its own.
    void setTickSources(CounterReader read, Clock clock);

    // A tick's sample: the growth of the counters since `previous` over `dt` seconds; every
    // rate 0 without a previous reading.
    static PerfSample sampleOf(const ProcessCounters& now, const std::optional<ProcessCounters>& previous, double dt,
                               double uptimeMs);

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
    CounterReader m_read;
    Clock m_clock = nullptr;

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
