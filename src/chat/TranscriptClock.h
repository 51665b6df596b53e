#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

// The wall clock the transcript's small rows draw from. While running it reads its time
// source at every step of the working dots' pulse (each 1/3 s of the cycle that starts in
// 2001), so every dot of every row steps together and nothing else redraws for the clock.
// Setting `now` stops it on that time, which is how a test or a picture holds a moment.
class TranscriptClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY nowChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
public:
    using TimeSource = std::function<QDateTime()>;

    explicit TranscriptClock(QObject* parent = nullptr);
    TranscriptClock(TimeSource source, QObject* parent);

    QDateTime now() const { return m_now; }
    void setNow(const QDateTime& now);
    bool running() const { return m_running; }
    void setRunning(bool running);

    // The time source read now (the fixed time once `now` was set).
    Q_INVOKABLE QDateTime current() const;

    // Milliseconds from `now` to the next pulse step, at least 1.
    static int msUntilNextStep(const QDateTime& now);
    // Milliseconds from `now` to the next whole second counted from `start`, at least 1;
    // 1000 when there is no valid start.
    Q_INVOKABLE static int msUntilNextSecond(const QDateTime& start, const QDateTime& now);

signals:
    void nowChanged();
    void runningChanged();

private:
    void tick();
    void schedule();

    TimeSource m_source;
    QDateTime m_now;
    bool m_running = true;
    QTimer m_timer;
};

} // namespace qv
