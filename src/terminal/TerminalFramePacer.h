#pragma once

#include <cstdint>
#include <limits>

namespace qv {

// How often a pane that keeps receiving output asks for a frame.
//
// A frame's cost (syncing the window's items and rendering them) is followed as a moving
// average, and frames are at least three times that apart, so drawing never takes more than
// about a third of the time. Output that keeps coming, frame after frame, is a flood: the rate
// then steps down to 20 frames a second, since every frame drawn during a flood (and the
// software rasteriser's threads behind it) takes time from the parsing that a reader of the
// flood cannot see anyway. A pane quiet for a frame's length is back to every vsync; the last
// state of a flood is drawn at the end of the interval it stops in.
class TerminalFramePacer {
public:
    static constexpr int64_t kVsyncNs = 16'666'667;
    static constexpr int64_t kSlowestNs = 50'000'000; // 20 frames a second
    // Frames drawn back to back before output counts as a flood (about 100 ms of it).
    static constexpr int kFloodFrames = 6;

    // The window drew a frame that cost `costNs`.
    void frameCost(int64_t costNs) { m_cost = m_cost == 0 ? costNs : (m_cost * 3 + costNs) / 4; }
    // This pane asked for a frame at `nowNs`.
    void drawn(int64_t nowNs)
    {
        const bool backToBack = m_lastDraw != kNever && nowNs - m_lastDraw <= interval() + kVsyncNs;
        m_backToBack = backToBack ? m_backToBack + 1 : 0;
        m_lastDraw = nowNs;
    }
    // The moving average of the window's frame cost (0 until a frame was measured).
    int64_t cost() const { return m_cost; }
    bool flooding() const { return m_backToBack >= kFloodFrames; }
    int64_t interval() const
    {
        if (flooding())
            return kSlowestNs;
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
    int m_backToBack = 0;
};

} // namespace qv
