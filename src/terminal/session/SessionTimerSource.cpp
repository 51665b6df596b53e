/*
 * Implements the timer source with one single-shot QTimer for each wait. The timer has no parent
 * and is deleted either after firing or by the returned cancel function.
 */
#include "SessionTimerSource.h"

#include <QPointer>
#include <QTimer>

namespace qv {

namespace {

class SystemTimerSource final : public SessionTimerSource {
public:
    TimePoint now() const override { return Clock::now(); }

    std::function<void()> schedule(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work = std::move(work)] {
            // Deletion is only queued here, so the timer and the closure holding the work last
            // through the call.
            timer->deleteLater();
            work();
        });
        timer->start(std::max(delay, std::chrono::milliseconds(0)));
        // The guarded pointer turns null once the timer is deleted, which makes a late cancel do
        // nothing.
        return [guard = QPointer<QTimer>(timer)] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    }
};

} // namespace

SessionTimerSource& SessionTimerSource::system()
{
    static SystemTimerSource source;
    return source;
}

} // namespace qv
