#pragma once

#include "LoopbackConnectionLimits.h"
#include "PluginLoopbackHTTPServer.h"
#include "base/ContinuousTimer.h"

#include <QObject>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>

namespace qv {

// What a browser's redirect needs of a listener: one request arrives at once, over a few
// connections. Any local process can connect too, so none may keep one open for long.
inline constexpr LoopbackConnectionLimits kCallbackConnectionLimits{std::chrono::seconds(10), 16};

// A loopback listener that waits for one right request, such as a sign-in's redirect back
// from the browser, and then ends: the first request that `decide` accepts gives the result,
// time-outs and stops give none. Every request is answered by `decide`; refused ones leave
// it listening. Once ended, the server is released 0.4 s later, so that the last page still
// reaches the browser, and never from inside the server's own handler.
//
// Built, started, waited on and destroyed on one thread whose event loop runs; `finish` may
// come from any thread. Results and time-outs are delivered on the building thread.
template <typename Result>
class OneShotLoopbackListener {
public:
    struct Decision {
        PluginHTTPResponse response;
        std::optional<Result> result; // set when this request ends the wait
    };
    // Called on the server's thread with each request and the bound port.
    using Decide = std::function<Decision(const PluginHTTPRequest& request, quint16 port)>;
    using Done = std::function<void(std::optional<Result>)>;

    static constexpr std::chrono::milliseconds kReleaseDelay{400};

    OneShotLoopbackListener(QByteArray label, Decide decide, ContinuousSleep sleep)
        : m_label(std::move(label)), m_decide(std::move(decide)), m_sleep(std::move(sleep)),
          m_context(std::make_unique<QObject>())
    {
    }

    ~OneShotLoopbackListener()
    {
        if (m_cancelRelease)
            m_cancelRelease();
        std::function<void()> cancelTimeout;
        {
            std::lock_guard guard(m_lock);
            cancelTimeout = std::exchange(m_cancelTimeout, {});
        }
        if (cancelTimeout)
            cancelTimeout();
        // The server goes first: its thread may be inside `decide` or `finish` right now.
        m_server.reset();
    }

    OneShotLoopbackListener(const OneShotLoopbackListener&) = delete;
    OneShotLoopbackListener& operator=(const OneShotLoopbackListener&) = delete;

    Expected<quint16, PluginHTTPServerError> start()
    {
        if (m_startCalled)
            return unexpected(PluginHTTPServerError{PluginHTTPServerError::Kind::alreadyStarted,
                                                    QStringLiteral("The callback listener was already started.")});
        m_startCalled = true;
        m_server = std::make_unique<PluginLoopbackHTTPServer>(
            [this](PluginHTTPRequest request, PluginHTTPResponder respond) {
                Decision decision = m_decide(request, m_port.load());
                respond(std::move(decision.response));
                if (decision.result)
                    finish(std::move(decision.result));
            },
            kCallbackConnectionLimits, m_label);
        auto started = m_server->start();
        if (!started) {
            m_server.reset();
            return started;
        }
        m_port.store(*started);
        return started;
    }

    // 0 until start() succeeded; the old port once released.
    quint16 port() const { return m_port.load(); }
    // Whether the server still holds its port.
    bool isListening() const { return m_server != nullptr; }

    bool isFinished() const
    {
        std::lock_guard guard(m_lock);
        return m_finished;
    }

    // Calls `done` with the result, at once when the listener has already ended, otherwise
    // when a right request comes, the wait of `seconds` runs out, or finish() is called.
    // A newer wait replaces a pending one, which is told nothing.
    void waitForCallback(double seconds, Done done)
    {
        Done replaced;
        {
            std::unique_lock guard(m_lock);
            if (m_finished) {
                std::optional<Result> result = m_result;
                guard.unlock();
                done(std::move(result));
                return;
            }
            replaced = std::exchange(m_waiter, std::move(done));
        }
        if (replaced)
            replaced(std::nullopt);
        restartTimeout(seconds);
    }

    // Ends the listener once with `result`; later calls change nothing. Callers pass nothing
    // to stop it.
    void finish(std::optional<Result> result)
    {
        Done waiter;
        std::function<void()> cancelTimeout;
        {
            std::lock_guard guard(m_lock);
            if (!m_finished) {
                m_finished = true;
                m_result = result;
                waiter = std::exchange(m_waiter, {});
                cancelTimeout = std::exchange(m_cancelTimeout, {});
            }
        }
        QMetaObject::invokeMethod(
            m_context.get(),
            [this, waiter = std::move(waiter), cancelTimeout = std::move(cancelTimeout), result = std::move(result)] {
                if (cancelTimeout)
                    cancelTimeout();
                if (waiter)
                    waiter(result);
                scheduleRelease();
            },
            Qt::AutoConnection);
    }

    std::optional<Result> result() const
    {
        std::lock_guard guard(m_lock);
        return m_result;
    }

private:
    void restartTimeout(double seconds)
    {
        const qint64 ms = std::isfinite(seconds) && seconds > 0 ? qint64(std::ceil(seconds * 1000)) : 0;
        std::function<void()> cancel = m_sleep(std::chrono::milliseconds(ms), [this] { finish(std::nullopt); });
        std::function<void()> previous;
        {
            std::lock_guard guard(m_lock);
            if (!m_finished)
                previous = std::exchange(m_cancelTimeout, std::exchange(cancel, {}));
        }
        // Either the wait ended meanwhile (this timer is not needed), or an older one was replaced.
        if (cancel)
            cancel();
        if (previous)
            previous();
    }

    void scheduleRelease()
    {
        if (!m_server || m_cancelRelease)
            return;
        m_cancelRelease = m_sleep(kReleaseDelay, [this] {
            m_cancelRelease = {};
            m_server.reset();
        });
    }

    const QByteArray m_label;
    const Decide m_decide;
    const ContinuousSleep m_sleep;
    std::unique_ptr<QObject> m_context; // where results, time-outs and the release run
    bool m_startCalled = false;
    std::function<void()> m_cancelRelease;
    std::atomic<quint16> m_port{0};

    mutable std::mutex m_lock;
    bool m_finished = false;
    std::optional<Result> m_result;
    Done m_waiter;
    std::function<void()> m_cancelTimeout;

    // Last, so it is destroyed first.
    std::unique_ptr<PluginLoopbackHTTPServer> m_server;
};

} // namespace qv
