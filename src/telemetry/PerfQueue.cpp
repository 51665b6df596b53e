/*
 * Runs submitted work on a single thread that starts on first use. Submitters change the shared
 * state under m_lock, make sure the thread exists and wake it; run() takes out one piece of work,
 * releases the lock and calls it, so that work may itself submit more. Waiting tasks go before a
 * due timer firing, so a backlog delays the timer. Once m_stopping is set, new tasks and timers
 * are dropped.
 */
#include "PerfQueue.h"

#include "base/TaskLocal.h"

#include <future>

#include <pthread.h>

namespace qv {

PerfQueue::PerfQueue(QByteArray threadName) : m_name(threadName.left(15)) {}

PerfQueue::~PerfQueue()
{
    // The thread is moved out under the lock but joined without it, because run() needs m_lock to
    // finish the remaining tasks and joining with it held would deadlock.
    std::thread thread;
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_nextFire.reset();
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void PerfQueue::ensureThread()
{
    if (m_thread.joinable() || m_stopping)
        return;
    m_thread = std::thread([this] { run(); });
    m_threadId = m_thread.get_id();
}

void PerfQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        m_tasks.push_back(TaskLocal::bind(std::move(task)));
        ensureThread();
    }
    m_wake.notify_all();
}

void PerfQueue::sync(const std::function<void()>& task)
{
    // The only worker would otherwise wait for a task that it alone can run.
    if (isCurrentThread()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        // Capturing task and done by reference works because the wait below keeps this frame alive
        // until the task has run.
        m_tasks.push_back([&, values = TaskLocal::current()] {
            TaskLocal::ContextScope scope(values);
            task();
            done.set_value();
        });
        ensureThread();
    }
    m_wake.notify_all();
    finished.wait();
}

void PerfQueue::startTimer(Clock::duration first, Clock::duration interval, std::function<void()> handler)
{
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        m_nextFire = Clock::now() + first;
        m_interval = interval;
        m_timerHandler = TaskLocal::bind(std::move(handler));
        ensureThread();
    }
    m_wake.notify_all();
}

void PerfQueue::cancelTimer()
{
    // A firing that run() has already taken out still completes after this. A caller that must not
    // overlap with it follows up with sync(), as PerfSampler::stop does.
    std::lock_guard lock(m_lock);
    m_nextFire.reset();
    m_timerHandler = nullptr;
}

bool PerfQueue::hasTimer() const
{
    std::lock_guard lock(m_lock);
    return m_nextFire.has_value();
}

bool PerfQueue::isCurrentThread() const
{
    std::lock_guard lock(m_lock);
    return m_thread.joinable() && std::this_thread::get_id() == m_threadId;
}

void PerfQueue::run()
{
    if (!m_name.isEmpty())
        ::pthread_setname_np(::pthread_self(), m_name.constData());
    std::unique_lock lock(m_lock);
    for (;;) {
        if (!m_tasks.empty()) {
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        // Tested only once the task list is empty, which is how tasks accepted before the shutdown
        // still get to run.
        if (m_stopping)
            return;
        if (!m_nextFire) {
            m_wake.wait(lock);
            continue;
        }
        const auto now = Clock::now();
        if (now < *m_nextFire) {
            m_wake.wait_until(lock, *m_nextFire);
            continue;
        }
        // A late firing is not repeated to catch up; the next one is an interval away.
        auto next = *m_nextFire + m_interval;
        // With a 1 s interval, a firing due at 10 s but reached at 10.3 s leaves the next at 11 s.
        // Reached at 12.5 s, it moves the next to 13.5 s.
        if (next <= now)
            next = now + m_interval;
        m_nextFire = next;
        // Copied under the lock, since cancelTimer or startTimer may replace m_timerHandler while
        // the copy runs unlocked.
        auto handler = m_timerHandler;
        lock.unlock();
        if (handler)
            handler();
        lock.lock();
    }
}

} // namespace qv
