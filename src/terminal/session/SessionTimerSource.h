#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace qv {

// Steady time and one-shot waits on the caller's thread, for a terminal pane's debounces and
// idle checks. Steady: a clock step or a suspend neither fires a wait early nor makes a pane
// look quiet for hours. Tests pass their own source to drive time by hand.
class SessionTimerSource {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = std::chrono::duration<double>; // seconds

    virtual ~SessionTimerSource() = default;

    virtual TimePoint now() const = 0;
    // Runs `work` on this thread once `delay` has passed; the returned operation cancels it and
    // is harmless once the work ran.
    virtual std::function<void()> schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;

    // Real time, over the event loop's precise timers.
    static SessionTimerSource& system();
};

// One pending wait of a SessionTimerSource, cancelled when replaced, reset or destroyed, so a
// wait never outlives the object that keeps it.
class ScheduledWork {
public:
    ScheduledWork() = default;
    ScheduledWork(SessionTimerSource& timers, std::chrono::milliseconds delay, std::function<void()> work)
        : m_cancel(timers.schedule(delay, std::move(work))) {}
    ~ScheduledWork() { cancel(); }
    ScheduledWork(ScheduledWork&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    ScheduledWork& operator=(ScheduledWork&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    ScheduledWork(const ScheduledWork&) = delete;
    ScheduledWork& operator=(const ScheduledWork&) = delete;

    // Cancels the wait, if any, and forgets it.
    void cancel()
    {
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }
    // Forgets the wait without cancelling it: what work that has just run does to itself.
    void release() { m_cancel = {}; }
    bool isPending() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

} // namespace qv
