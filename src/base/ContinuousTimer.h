#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace qv {

// A one-shot wait on the continuous clock (CLOCK_BOOTTIME), which keeps running while the
// computer sleeps, delivered on the thread that started it. Cancelling, or destroying the
// object, means the callback never runs.
class ContinuousTimer : public QObject {
    Q_OBJECT
public:
    explicit ContinuousTimer(QObject* parent = nullptr);
    ~ContinuousTimer() override;

    // Returns false when the clock could not be armed (the callback then never runs).
    bool start(std::chrono::milliseconds delay, std::function<void()> callback);
    void cancel();
    bool isActive() const { return bool(m_callback); }

private:
    void fired();
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void()> m_callback;
};

// Now on the continuous clock, as a steady time point: time spent asleep counts.
std::chrono::steady_clock::time_point continuousNow();

// How the delegate waits: given a delay and what to do after it, starts the wait and
// returns the operation that cancels it. Tests pass their own to control time.
using ContinuousSleep = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;

// The real one, over ContinuousTimer.
ContinuousSleep continuousSleep();

} // namespace qv
