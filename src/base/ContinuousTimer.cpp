#include "ContinuousTimer.h"

#include "base/BaseLog.h"

#include <QPointer>
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace qv {

std::chrono::steady_clock::time_point continuousNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

ContinuousTimer::ContinuousTimer(QObject* parent) : QObject(parent) {}

ContinuousTimer::~ContinuousTimer()
{
    cancel();
}

bool ContinuousTimer::start(std::chrono::milliseconds delay, std::function<void()> callback)
{
    cancel();
    m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(BaseLog::app(), "continuous timer: could not create the clock");
        return false;
    }
    itimerspec spec{};
    // A zero value would disarm the timer; the shortest wait is one nanosecond.
    const auto ns = std::max<int64_t>(std::chrono::nanoseconds(delay).count(), 1);
    spec.it_value.tv_sec = ns / 1'000'000'000;
    spec.it_value.tv_nsec = ns % 1'000'000'000;
    if (::timerfd_settime(m_fd, 0, &spec, nullptr) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_callback = std::move(callback);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ContinuousTimer::fired);
    return true;
}

void ContinuousTimer::cancel()
{
    m_callback = nullptr;
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void ContinuousTimer::fired()
{
    std::function<void()> callback = std::move(m_callback);
    cancel();
    if (callback)
        callback();
}

ContinuousSleep continuousSleep()
{
    return [](std::chrono::milliseconds delay, std::function<void()> done) -> std::function<void()> {
        auto* timer = new ContinuousTimer;
        QPointer<ContinuousTimer> guard(timer);
        const bool armed = timer->start(delay, [timer, done = std::move(done)] {
            timer->deleteLater();
            done();
        });
        if (!armed)
            timer->deleteLater();
        return [guard] {
            if (guard) {
                guard->cancel();
                guard->deleteLater();
            }
        };
    };
}

} // namespace qv
