#pragma once

#include "PerfFrameStats.h"
#include "PerfLock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class PerfCounters;

// How regularly a window presents frames: the intervals between its last 600 frames, the
// frames that came late and the longest interval, condensed on request into statistics.
// Whatever drives it (a window's frame-swapped signal) calls tick() once per frame from one
// thread; statistics may be asked for from any thread.
class PerfFrameProbe final {
public:
    static constexpr int kRingSize = 600;

    struct Ring {
        std::array<double, kRingSize> samples{};
        int64_t count = 0;
        int64_t head = 0;
        int64_t dropped = 0;
        double maxMs = 0;

        // One frame interval; a frame later than 1.5 nominal intervals is dropped, and counted
        // in "render.framesDropped" of `counters`. The caller holds the ring's lock.
        void record(double ms, double nominalMs, PerfCounters& counters);
    };

    // `counters` is the process's own unless a test gives its own.
    explicit PerfFrameProbe(PerfCounters* counters = nullptr);
    PerfFrameProbe(const PerfFrameProbe&) = delete;
    PerfFrameProbe& operator=(const PerfFrameProbe&) = delete;

    // One frame presented at `timestampSeconds` of a steady clock. The first only sets the
    // reference.
    void tick(double timestampSeconds);
    // The display's frame duration; non-positive values are ignored.
    void setNominal(double seconds);

    PerfFrameStats stats() const;

    // The entry at the nearest index to p × (n − 1), halves away from zero; 0 when empty.
    static double percentile(double p, const std::vector<double>& sorted);

    // Whatever drives the probe, kept alive as long as it.
    void setDriver(std::shared_ptr<void> driver) { m_driver = std::move(driver); }

private:
    PerfCounters& m_counters;
    double m_lastTimestamp = 0; // the driving thread only
    mutable PerfLock m_lock;    // the ring and the nominal duration
    Ring m_ring;
    double m_nominal = 1.0 / 60.0;
    std::shared_ptr<void> m_driver;
};

} // namespace qv
