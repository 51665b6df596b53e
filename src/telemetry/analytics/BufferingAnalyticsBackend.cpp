/*
 * Queues analytics calls as closures until a target is attached, then passes them straight
 * through. The interface methods share one path, perform, which picks between holding and
 * forwarding under the lock. Attaching empties the queue in passes before it publishes the target.
 */
#include "BufferingAnalyticsBackend.h"

#include "telemetry/log/PerfCategory.h"

#include <QLoggingCategory>

namespace qv {

void BufferingAnalyticsBackend::perform(HeldCall call)
{
    QMutexLocker locker(&m_lock);
    if (m_target) {
        // The local reference keeps the target alive once the lock is gone, and calling it
        // unlocked keeps a slow backend from blocking other callers.
        std::shared_ptr<AnalyticsBackend> target = m_target;
        locker.unlock();
        call(*target);
        return;
    }
    if (m_buffered.size() >= kMaxBuffered) {
        m_buffered.pop_front();
        // The count goes up with each drop, but the warning is logged for the first one alone.
        // With 1000 calls held, the next one pushes out the oldest and the size stays at 1000.
        if (m_dropped++ == 0)
            qCWarning(Perf::logger(PerfCategory::app), "analytics: holding at most %zu calls; dropping the oldest",
                      kMaxBuffered);
    }
    m_buffered.push_back(std::move(call));
}

void BufferingAnalyticsBackend::identify(const QString& distinctID, const AnalyticsProperties& properties)
{
    // Capturing by value matters: the references may be dead by the time a held call is replayed.
    perform([=](AnalyticsBackend& b) { b.identify(distinctID, properties); });
}

void BufferingAnalyticsBackend::registerProperties(const AnalyticsProperties& superProperties)
{
    perform([=](AnalyticsBackend& b) { b.registerProperties(superProperties); });
}

void BufferingAnalyticsBackend::group(const QString& type, const QString& key)
{
    perform([=](AnalyticsBackend& b) { b.group(type, key); });
}

void BufferingAnalyticsBackend::capture(const QString& event, const AnalyticsProperties& properties)
{
    perform([=](AnalyticsBackend& b) { b.capture(event, properties); });
}

void BufferingAnalyticsBackend::reset()
{
    perform([](AnalyticsBackend& b) { b.reset(); });
}

void BufferingAnalyticsBackend::attach(std::shared_ptr<AnalyticsBackend> backend)
{
    if (!backend)
        return;
    QMutexLocker locker(&m_lock);
    while (!m_buffered.empty()) {
        std::deque<HeldCall> batch;
        // Swapping the queue out lets the replay run unlocked, while new calls gather in the
        // emptied queue for the next pass.
        batch.swap(m_buffered);
        locker.unlock();
        for (HeldCall& call : batch)
            call(*backend);
        locker.relock();
    }
    // The lock has been held since the queue was seen empty, so no call can slip in between that
    // check and the switch to forwarding.
    m_target = std::move(backend);
}

size_t BufferingAnalyticsBackend::bufferedCount() const
{
    QMutexLocker locker(&m_lock);
    return m_buffered.size();
}

uint64_t BufferingAnalyticsBackend::droppedCount() const
{
    QMutexLocker locker(&m_lock);
    return m_dropped;
}

} // namespace qv
