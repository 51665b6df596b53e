#pragma once

#include "terminal/session/SessionTimerSource.h"

#include <functional>
#include <optional>

namespace qv {

// Judges from a terminal pane's output whether its agent is working or idle: it remembers
// when output last came and wakes up once the pane has been quiet for `threshold` (4 s, or
// 1 s right after the agent reported the end of a turn). At most one idle check is pending;
// output while the pane already counts as working only stores a time, and the pending check
// finds it and waits out the rest. Times come from a steady clock. Main thread only.
class SessionActivityClock {
public:
    static constexpr double kWorkingThreshold = 4.0;
    static constexpr double kSettledThreshold = 1.0;

    // `shouldTrack` says whether idle checks are armed at all; `onChange` is called whenever
    // the clock's state may change the pane's activity. Neither may outlive the owner, which
    // keeps the clock.
    SessionActivityClock(SessionTimerSource& timers, std::function<bool()> shouldTrack, std::function<void()> onChange);

    void noteOutput(bool alreadyWorking);
    void beginTurn();
    void rearm(bool cancel);
    // Clears the wait for the user and cancels the idle check.
    void reset();
    void scheduleIdleCheck(double seconds);
    void idleCheckFired();

    // Calls the owner's change hook.
    void notifyChange() const;

    double threshold() const { return m_threshold; }
    void setThreshold(double seconds) { m_threshold = seconds; }
    bool isBlockedOnBuilder() const { return m_isBlockedOnBuilder; }
    void setBlockedOnBuilder(bool blocked) { m_isBlockedOnBuilder = blocked; }
    std::optional<SessionTimerSource::TimePoint> lastOutputAt() const { return m_lastOutputAt; }
    bool hasIdleCheck() const { return m_idleCheck.isPending(); }

    // Seconds since the last output; infinite before any.
    double quietSeconds() const;
    // Output came within the threshold.
    bool isRecentlyActive() const { return quietSeconds() < m_threshold; }

private:
    SessionTimerSource& m_timers;
    std::function<bool()> m_shouldTrack;
    std::function<void()> m_onChange;
    std::optional<SessionTimerSource::TimePoint> m_lastOutputAt; // none: the distant past
    double m_threshold = kWorkingThreshold;
    bool m_isBlockedOnBuilder = false;
    ScheduledWork m_idleCheck; // last: cancelled before the rest goes
};

} // namespace qv
