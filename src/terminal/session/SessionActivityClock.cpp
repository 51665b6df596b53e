/*
 * Tracks output times and reports possible changes of activity through the owner's callback.
 * Output and new turns store the current time and arm a check; when the check fires, it either
 * waits out the remaining quiet time or notifies. Shared state is the last output time, the
 * threshold and the one pending check.
 */
#include "SessionActivityClock.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv {

SessionActivityClock::SessionActivityClock(SessionTimerSource& timers, std::function<bool()> shouldTrack,
    std::function<void()> onChange)
    : m_timers(timers), m_shouldTrack(std::move(shouldTrack)), m_onChange(std::move(onChange))
{
}

void SessionActivityClock::noteOutput(bool alreadyWorking)
{
    m_lastOutputAt = m_timers.now();
    if (alreadyWorking)
        return;
    // Output after a quiet spell goes back to the long threshold, replacing a shorter one set
    // earlier.
    m_threshold = kWorkingThreshold;
    notifyChange();
    if (!m_idleCheck.isPending() && m_shouldTrack())
        scheduleIdleCheck(m_threshold);
}

void SessionActivityClock::beginTurn()
{
    m_lastOutputAt = m_timers.now();
    m_isBlockedOnBuilder = false;
    m_threshold = kWorkingThreshold;
    notifyChange();
    rearm(true);
}

void SessionActivityClock::rearm(bool cancel)
{
    if (cancel)
        m_idleCheck.cancel();
    if (!m_idleCheck.isPending() && m_shouldTrack())
        scheduleIdleCheck(m_threshold);
}

void SessionActivityClock::reset()
{
    // The last output time and the threshold are kept.
    m_isBlockedOnBuilder = false;
    m_idleCheck.cancel();
}

void SessionActivityClock::scheduleIdleCheck(double seconds)
{
    // Rounded up: a check that came a fraction early would only have to be armed again.
    const auto delay = std::chrono::milliseconds(static_cast<int64_t>(std::ceil(std::max(0.0, seconds) * 1000.0)));
    // The clock cancels its check when it goes, so the check never runs without it.
    m_idleCheck = ScheduledWork(m_timers, delay, [this] { idleCheckFired(); });
}

void SessionActivityClock::idleCheckFired()
{
    // Forgets the check that has just run, so that the callback below can arm a new one through
    // rearm().
    m_idleCheck.release();
    const double quiet = quietSeconds();
    // With a threshold of 4 s and output 1.5 s after arming, the check finds 2.5 s of quiet and
    // waits another 1.5 s.
    if (quiet < m_threshold)
        scheduleIdleCheck(m_threshold - quiet);
    else
        notifyChange();
}

void SessionActivityClock::notifyChange() const
{
    if (m_onChange)
        m_onChange();
}

double SessionActivityClock::quietSeconds() const
{
    if (!m_lastOutputAt)
        return std::numeric_limits<double>::infinity();
    return std::chrono::duration_cast<SessionTimerSource::Duration>(m_timers.now() - *m_lastOutputAt).count();
}

} // namespace qv
