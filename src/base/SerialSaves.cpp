#include "SerialSaves.h"

#include "base/SerialQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace qv {

struct SerialSaves::State {
    explicit State(const QByteArray& label) : queue(label) {}

    SerialQueue queue;
    QObject* context = nullptr; // outlives every write: the owner drains before it goes
    std::atomic<quint64> newest{0};
    std::atomic<int> queued{0};
    std::mutex lock;
    std::deque<std::pair<Report, Expected<Ok, SaveError>>> outcomes;

    // On the context's thread: the reports of the writes that have run, in their order.
    void deliver()
    {
        std::deque<std::pair<Report, Expected<Ok, SaveError>>> ready;
        {
            std::lock_guard guard(lock);
            ready.swap(outcomes);
        }
        for (auto& [report, outcome] : ready)
            report(outcome);
    }
};

namespace {

std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::weak_ptr<SerialSaves::State>>& registry()
{
    static std::vector<std::weak_ptr<SerialSaves::State>> states;
    return states;
}

} // namespace

SerialSaves::SerialSaves(const QByteArray& queueLabel, QObject* context) : m_state(std::make_shared<State>(queueLabel))
{
    m_state->context = context;
    std::lock_guard guard(registryLock());
    std::erase_if(registry(), [](const auto& weak) { return weak.expired(); });
    registry().push_back(m_state);
}

SerialSaves::~SerialSaves()
{
    // The writes run; their reports would reach an owner that is going.
    if (!m_state->queue.isCurrentThread())
        m_state->queue.sync([] {});
}

void SerialSaves::submit(Write write, Report report)
{
    const quint64 generation = ++m_state->newest;
    ++m_state->queued;
    m_state->queue.async([state = m_state, generation, write = std::move(write), report = std::move(report)] {
        // A newer write is queued behind this one and holds everything this one would write.
        if (state->newest.load() != generation) {
            --state->queued;
            return;
        }
        Expected<Ok, SaveError> outcome = write();
        --state->queued;
        if (!report || !state->context)
            return;
        bool first = false;
        {
            std::lock_guard guard(state->lock);
            first = state->outcomes.empty();
            state->outcomes.emplace_back(report, std::move(outcome));
        }
        if (first)
            QMetaObject::invokeMethod(
                state->context, [weak = std::weak_ptr<State>(state)] {
                    if (const auto alive = weak.lock())
                        alive->deliver();
                },
                Qt::QueuedConnection);
    });
}

void SerialSaves::drain()
{
    if (!m_state->queue.isCurrentThread())
        m_state->queue.sync([] {});
    if (m_state->context && m_state->context->thread() == QThread::currentThread())
        m_state->deliver();
}

bool SerialSaves::isIdle() const
{
    return m_state->queued.load() == 0;
}

void SerialSaves::waitForAll()
{
    std::vector<std::shared_ptr<State>> live;
    {
        std::lock_guard guard(registryLock());
        for (const auto& weak : registry())
            if (auto state = weak.lock())
                live.push_back(std::move(state));
    }
    for (const auto& state : live)
        if (!state->queue.isCurrentThread())
            state->queue.sync([] {});
}

} // namespace qv
