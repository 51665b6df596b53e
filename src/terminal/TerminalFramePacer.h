#pragma once

#include <cstdint>
#include <limits>

namespace qv {

// How often a pane that keeps receiving output asks for a frame. A frame's cost (building its
// nodes and rendering the window) is followed as a moving average; while output keeps coming
// the pane draws at most once per interval of three times that cost, at least every vsync
// and at most 50 ms apart, so drawing never takes more than about a third of the GUI thread
// however fast the output arrives. A pane that was quiet for an interval draws at once, and
// one whose output stops draws its last state at the end of the interval it is in.
class TerminalFramePacer {
public:
    static constexpr int64_t kVsyncNs = 16'666'667;
    static constexpr int64_t kSlowestNs = 50'000'000; // 20 frames a second

    // The window drew a frame that cost `costNs`.
    void frameCost(int64_t costNs)
    {
        m_cost = m_cost == 0 ? costNs : (m_cost * 3 + costNs) / 4;
    }
    // This pane asked for a frame at `nowNs`.
    void drawn(int64_t nowNs) { m_lastDraw = nowNs; }
    int64_t interval() const
    {
        const int64_t wanted = 3 * m_cost;
        return wanted < kVsyncNs ? kVsyncNs : wanted > kSlowestNs ? kSlowestNs : wanted;
    }
    // How long output arriving at `nowNs` waits before the pane asks for a frame (0: now; the
    // scene graph then draws at the next vsync).
    int64_t delay(int64_t nowNs) const
    {
        if (m_lastDraw == kNever || interval() <= kVsyncNs)
            return 0;
        const int64_t due = m_lastDraw + interval();
        return due > nowNs ? due - nowNs : 0;
    }

private:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::min();
    int64_t m_cost = 0;
    int64_t m_lastDraw = kNever;
};

} // namespace qv
