#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// A named serial queue: one worker thread, tasks in submission order, and delayed tasks
// that run on the same thread once due (on the steady clock), each cancellable. Tasks keep
// the task-local values bound where they were queued.
//
// The worker belongs to the work, not to this handle: destroying the handle never blocks.
// The thread runs every task still queued, waits for delayed tasks that are not cancelled,
// and then ends by itself. An owner that must outlive no callback holds itself weakly in
// its tasks; a task that must outlive its owner (a pending SIGKILL) simply keeps running.
class SerialQueue {
public:
    using Clock = std::chrono::steady_clock;

    // A delayed task; cancelling it before it runs means it never runs.
    class Work {
    public:
        void cancel() { m_cancelled.store(true); }
        bool isCancelled() const { return m_cancelled.load(); }

    private:
        friend class SerialQueue;
        std::atomic<bool> m_cancelled{false};
        std::function<void()> m_task;
    };

    // The label names the thread (its last dotted component, cut to the 15 bytes Linux keeps).
    explicit SerialQueue(const QByteArray& label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    // Runs the task behind everything queued before it and returns once it has run. On the
    // queue's own thread it runs at once, since waiting there could never end.
    void sync(std::function<void()> task);
    std::shared_ptr<Work> asyncAfter(Clock::duration delay, std::function<void()> task);

    bool isCurrentThread() const;
    QByteArray label() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace qv
