/*
 * Turns a chat row's start time and running flag into the text of its counter. Both setters and
 * the timer's timeout lead into one update, which rebuilds the text and arms or stops the timer.
 * The clock is shared by the counters, so a replaced one takes effect at each counter's next
 * update.
 */
#include "ElapsedCounter.h"

#include "chat/TranscriptClock.h"
#include "chat/TranscriptRowText.h"

namespace qv {

namespace {

ElapsedCounter::TimeSource& timeSource()
{
    static ElapsedCounter::TimeSource source;
    return source;
}

QDateTime currentTime()
{
    return timeSource() ? timeSource()() : QDateTime::currentDateTimeUtc();
}

} // namespace

ElapsedCounter::ElapsedCounter(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ElapsedCounter::update);
}

void ElapsedCounter::setTimeSource(TimeSource source)
{
    timeSource() = std::move(source);
}

void ElapsedCounter::setStartedAt(const QDateTime& startedAt)
{
    if (m_startedAt == startedAt)
        return;
    m_startedAt = startedAt;
    update();
}

void ElapsedCounter::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    update();
}

void ElapsedCounter::update()
{
    const bool wasTicking = m_timer.isActive();
    QString text;
    if (m_running && m_startedAt.isValid()) {
        const QDateTime now = currentTime();
        // A start later than the clock counts as zero; one 12500 ms ago gives 12.5 seconds.
        text = elapsedText(double(std::max<qint64>(0, m_startedAt.msecsTo(now))) / 1000.0);
        // The timer is single-shot, so without this new start the count would stop after one tick.
        m_timer.start(TranscriptClock::msUntilNextSecond(m_startedAt, now));
    } else {
        m_timer.stop();
        if (m_running)
            text = QStringLiteral("Working");
    }
    if (text != m_text) {
        m_text = text;
        emit textChanged();
    }
    if (wasTicking != m_timer.isActive())
        emit stateChanged();
}

} // namespace qv
