#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace qv {

// The live counter of a running chat row: the time since the turn started ("12s", "3m 5s",
// "2h 5m"), redrawn on every whole second counted from the start, or "Working" while the
// start is not known. Its timer runs only while the chat runs with a known start, so idle,
// waiting and failed rows cost nothing between list redraws.
class ElapsedCounter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime startedAt READ startedAt WRITE setStartedAt NOTIFY stateChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY stateChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY stateChanged)
public:
    using TimeSource = std::function<QDateTime()>;

    explicit ElapsedCounter(QObject* parent = nullptr);

    // The clock every counter reads; the current time when unset. Tests and pictures hold it.
    static void setTimeSource(TimeSource source);

    QDateTime startedAt() const { return m_startedAt; }
    void setStartedAt(const QDateTime& startedAt);
    bool running() const { return m_running; }
    void setRunning(bool running);
    QString text() const { return m_text; }
    bool ticking() const { return m_timer.isActive(); }

signals:
    void stateChanged();
    void textChanged();

private:
    void update();

    QDateTime m_startedAt;
    bool m_running = false;
    QString m_text;
    QTimer m_timer;
};

} // namespace qv
