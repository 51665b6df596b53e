#include "chat/TranscriptClock.h"

#include "chat/TranscriptRowText.h"

#include <cmath>

namespace qv {

TranscriptClock::TranscriptClock(QObject* parent)
    : TranscriptClock([] { return QDateTime::currentDateTimeUtc(); }, parent)
{
}

TranscriptClock::TranscriptClock(TimeSource source, QObject* parent) : QObject(parent), m_source(std::move(source))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TranscriptClock::tick);
    m_now = m_source();
    schedule();
}

void TranscriptClock::setNow(const QDateTime& now)
{
    setRunning(false);
    if (m_now == now)
        return;
    m_now = now;
    emit nowChanged();
}

void TranscriptClock::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    if (running)
        tick();
    else
        m_timer.stop();
    emit runningChanged();
}

QDateTime TranscriptClock::current() const { return m_running ? m_source() : m_now; }

int TranscriptClock::msUntilNextStep(const QDateTime& now)
{
    const qint64 sinceReference = now.toMSecsSinceEpoch() - qint64(SteppedPulse::kReferenceOffset * 1000);
    // Steps fall on thirds of a second; the next one strictly after now, rounded up to
    // whole milliseconds so the tick lands inside its step.
    const qint64 step = qint64(std::floor(double(sinceReference) * 3.0 / 1000.0)) + 1;
    const qint64 next = qint64(std::ceil(double(step) * 1000.0 / 3.0));
    return int(std::max<qint64>(1, next - sinceReference));
}

int TranscriptClock::msUntilNextSecond(const QDateTime& start, const QDateTime& now)
{
    if (!start.isValid() || !now.isValid())
        return 1000;
    const qint64 elapsed = start.msecsTo(now);
    if (elapsed < 0)
        return int(std::min<qint64>(1000, -elapsed));
    return int(1000 - elapsed % 1000);
}

void TranscriptClock::tick()
{
    if (!m_running)
        return;
    const QDateTime now = m_source();
    if (now != m_now) {
        m_now = now;
        emit nowChanged();
    }
    schedule();
}

void TranscriptClock::schedule()
{
    if (m_running)
        m_timer.start(msUntilNextStep(m_now));
}

} // namespace qv
