#include "SerialQueue.h"

#include "base/TaskLocal.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace qv {

struct SerialQueue::State {
    QByteArray label;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    std::multimap<Clock::time_point, std::shared_ptr<Work>> timers;
    bool running = false;  // a worker thread exists
    bool released = false; // the handle is gone: end once nothing is left
    std::thread::id worker;

    // With `lock` held.
    void ensureWorker(const std::shared_ptr<State>& self)
    {
        if (running)
            return;
        running = true;
        std::thread([self] { self->run(); }).detach();
    }

    void run()
    {
        {
            QByteArray name = label.mid(label.lastIndexOf('.') + 1).left(15);
            pthread_setname_np(pthread_self(), name.constData());
        }
        std::unique_lock guard(lock);
        worker = std::this_thread::get_id();
        for (;;) {
            // Due timers join the task list in their order, behind what was queued before.
            const auto now = Clock::now();
            while (!timers.empty() && timers.begin()->first <= now) {
                std::shared_ptr<Work> work = std::move(timers.begin()->second);
                timers.erase(timers.begin());
                if (!work->isCancelled())
                    tasks.push_back([work] {
                        if (!work->isCancelled())
                            work->m_task();
                    });
            }
            if (!tasks.empty()) {
                std::function<void()> task = std::move(tasks.front());
                tasks.pop_front();
                guard.unlock();
                task();
                task = nullptr; // captured state dies here, off the lock
                guard.lock();
                continue;
            }
            // Cancelled timers keep nobody waiting.
            while (!timers.empty() && timers.begin()->second->isCancelled())
                timers.erase(timers.begin());
            if (timers.empty()) {
                if (released) {
                    running = false;
                    return;
                }
                wake.wait(guard);
            } else {
                wake.wait_until(guard, timers.begin()->first);
            }
        }
    }
};

SerialQueue::SerialQueue(const QByteArray& label) : m_state(std::make_shared<State>())
{
    m_state->label = label;
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->released = true;
    }
    m_state->wake.notify_all();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->tasks.push_back(TaskLocal::bind(std::move(task)));
        m_state->ensureWorker(m_state);
    }
    m_state->wake.notify_all();
}

void SerialQueue::sync(std::function<void()> task)
{
    if (isCurrentThread()) {
        task();
        return;
    }
    struct Done {
        std::mutex lock;
        std::condition_variable wake;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    async([&task, done] {
        task();
        std::lock_guard guard(done->lock);
        done->done = true;
        done->wake.notify_all();
    });
    std::unique_lock guard(done->lock);
    done->wake.wait(guard, [&] { return done->done; });
}

std::shared_ptr<SerialQueue::Work> SerialQueue::asyncAfter(Clock::duration delay, std::function<void()> task)
{
    auto work = std::make_shared<Work>();
    work->m_task = TaskLocal::bind(std::move(task));
    {
        std::lock_guard guard(m_state->lock);
        m_state->timers.emplace(Clock::now() + delay, work);
        m_state->ensureWorker(m_state);
    }
    m_state->wake.notify_all();
    return work;
}

bool SerialQueue::isCurrentThread() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->running && m_state->worker == std::this_thread::get_id();
}

QByteArray SerialQueue::label() const
{
    return m_state->label;
}

} // namespace qv
