/*
 * Lets a test drive code that schedules waits without sleeping. schedule() queues the work and
 * returns a canceller that shares a flag with the queued entry; advance() discards flagged
 * entries, runs what falls due and leaves the clock at the end of the step.
 */
#pragma once

#include "terminal/session/SessionTimerSource.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qv::test {

// Time that moves only when the test says: waits run, in order of their due time, while
// advance() passes it.
class ManualTimerSource final : public SessionTimerSource {
public:
    TimePoint now() const override { return m_now; }

    std::function<void()> schedule(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        auto cancelled = std::make_shared<bool>(false);
        // The sequence number keeps waits with equal due times in the order they were scheduled.
        m_waits.push_back({m_now + std::max(delay, std::chrono::milliseconds(0)), m_sequence++, std::move(work), cancelled});
        return [cancelled] { *cancelled = true; };
    }

    void advance(std::chrono::milliseconds by)
    {
        const TimePoint end = m_now + by;
        for (;;) {
            std::erase_if(m_waits, [](const Wait& w) { return *w.cancelled; });
            auto next = std::min_element(m_waits.begin(), m_waits.end(), [](const Wait& a, const Wait& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == m_waits.end() || next->due > end)
                break;
            // Moved out and erased before the call, because the work may call schedule() and a
            // push_back can invalidate the iterator. A wait it adds that is due by end still runs
            // in this same advance().
            Wait wait = std::move(*next);
            m_waits.erase(next);
            // The work sees its own due time in now(), not the end of the step.
            m_now = std::max(m_now, wait.due);
            wait.work();
        }
        m_now = end;
    }

    int pending() const
    {
        return int(std::count_if(m_waits.begin(), m_waits.end(), [](const Wait& w) { return !*w.cancelled; }));
    }

private:
    struct Wait {
        TimePoint due;
        uint64_t sequence;
        std::function<void()> work;
        std::shared_ptr<bool> cancelled;
    };

    TimePoint m_now{std::chrono::hours(1)};
    uint64_t m_sequence = 0;
    std::vector<Wait> m_waits;
};

} // namespace qv::test
