#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qv {

// A serial queue of telemetry's own: one worker thread, tasks in submission order, and at
// most one repeating timer whose firings run on the same thread. The thread starts with
// the first task or timer, so a queue that is never used costs nothing. Tasks and the timer
// run with the task-local values of the code that submitted them.
class PerfQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Thread names are cut to the 15 bytes Linux keeps.
    explicit PerfQueue(QByteArray threadName);
    // Runs the tasks already submitted, then stops the thread.
    ~PerfQueue();
    PerfQueue(const PerfQueue&) = delete;
    PerfQueue& operator=(const PerfQueue&) = delete;

    void async(std::function<void()> task);
    // Runs the task on the queue and waits for it; runs it at once when called on the queue.
    void sync(const std::function<void()>& task);

    // Replaces any timer: first firing after `first`, then every `interval`.
    void startTimer(Clock::duration first, Clock::duration interval, std::function<void()> handler);
    void cancelTimer();
    bool hasTimer() const;

    bool isCurrentThread() const;

private:
    void ensureThread(); // with m_lock held
    void run();

    QByteArray m_name;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::optional<Clock::time_point> m_nextFire;
    Clock::duration m_interval{};
    std::function<void()> m_timerHandler;
    bool m_stopping = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

} // namespace qv
