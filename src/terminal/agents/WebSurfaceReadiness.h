#pragma once

#include "base/ContinuousTimer.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkReply;

namespace qv {

// Waits until an agent tool's local web interface answers, so its browser pane can load it
// or say that nothing answered. One GET at a time (no cache, no proxy, 2 s per attempt);
// any HTTP response, whatever its status, means ready; every other outcome means "not yet"
// until the deadline passes. Deadline and pauses run on the continuous clock.
//
// Main thread only; the requests are asynchronous, so waiting blocks nothing. Exactly one
// of the callbacks is called, once, on the main thread, unless the wait is cancelled or the
// object released first.
class WebSurfaceReadiness : public QObject {
    Q_OBJECT
public:
    // The clock the deadline is on and the way to pause; tests pass their own.
    struct Clock {
        std::function<std::chrono::nanoseconds()> now;
        ContinuousSleep sleep;
        static Clock continuous();
    };

    static constexpr std::chrono::milliseconds kAttemptTimeout{2000};
    // What a new web pane waits with: 90 s in all, half a second between attempts.
    static constexpr std::chrono::seconds kPaneTimeout{90};
    static constexpr std::chrono::milliseconds kPaneInterval{500};

    // `deadline` is a moment on the clock's scale (`clock.now() + 90s` for a new pane).
    WebSurfaceReadiness(const QUrl& url, std::chrono::nanoseconds deadline, std::chrono::milliseconds interval,
                        std::function<void()> onReady, std::function<void()> onTimeout = {},
                        Clock clock = Clock::continuous(), QObject* parent = nullptr);
    ~WebSurfaceReadiness() override;

    // Starts polling; does nothing while a poll is under way.
    void start();
    // Stops polling; nothing is posted from now on (a callback already posted still runs).
    void cancel();
    bool isPolling() const { return m_polling; }

    QUrl url() const { return m_url; }
    std::chrono::nanoseconds deadline() const { return m_deadline; }

    // http://127.0.0.1:<port>, with no path.
    static QUrl localURL(int port);
    // Now on the continuous clock (CLOCK_BOOTTIME).
    static std::chrono::nanoseconds continuousNow();

private:
    void attempt();
    void attemptFailed();
    void finish(const std::function<void()>& callback);
    void stop(bool abortRequest);

    QUrl m_url;
    std::chrono::nanoseconds m_deadline;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_onReady;
    std::function<void()> m_onTimeout;
    Clock m_clock;
    bool m_polling = false;
    QPointer<QNetworkReply> m_reply;
    std::function<void()> m_cancelSleep;
};

} // namespace qv
