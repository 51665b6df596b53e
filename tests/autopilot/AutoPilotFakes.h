/*
 * Doubles that let a test run an AutoPilotController with no terminal, network or real waiting.
 * The controller reads the pane's public fields through the pane interface, and whatever it types
 * or restarts is recorded beside them. Each turn it asks for is parked as a Call until the test
 * answers with reply(), and its pauses fire only inside the clock's runUntil() or advance(). Set
 * the optional `now` hooks to the clock's time when a test compares timestamps.
 */
#pragma once

// A pane, a decision service and a clock the test drives by hand.

#include "account/AuthStore.h"
#include "autopilot/AutoPilotController.h"
#include "support/MemoryCredentialStore.h"

#include <QCoreApplication>

#include <ostream>

#include <chrono>
#include <memory>
#include <vector>

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload must sit in QString's
// own global namespace, and the next one in qv beside AutoPilotPhase.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qv {
inline void PrintTo(const AutoPilotPhase& phase, std::ostream* out)
{
    *out << int(phase.kind()) << ' ' << phase.reason().toStdString();
}
} // namespace qv

namespace qv::test {

class FakeAutoPilotPane final : public AutoPilotPane {
public:
    QUuid id = QUuid::createUuid();
    CodingAgent agentValue = CodingAgent::claude;
    bool running = true;
    bool web = false;
    bool noisy = false; // new output at every look
    // Mutable because the const outputSequence() counts up while noisy: looks give 1, 2, 3, and
    // the number stays at 3 once noisy is cleared.
    mutable uint64_t seq = 0;
    QString text = QStringLiteral("$ claude\n> ");
    QStringList secrets;
    QStringList typed;
    // Grows only while `now` is set, so its indexes match `typed` only if the hook was there
    // before the first text.
    std::vector<std::chrono::steady_clock::time_point> typedAt;
    QList<std::optional<QString>> restarts;
    std::function<std::chrono::steady_clock::time_point()> now;

    QUuid paneID() const override { return id; }
    CodingAgent agent() const override { return agentValue; }
    bool isRunning() const override { return running; }
    QString workingDirectory() const override { return QStringLiteral("/work/project"); }
    uint64_t outputSequence() const override { return noisy ? ++seq : seq; }
    AutoPilotText::TranscriptTail transcriptTail(qsizetype) const override { return {text, true}; }
    QStringList secretValues() const override { return secrets; }
    bool servesWebInterface() const override { return web; }
    void typeText(const QString& t) override
    {
        typed << t;
        if (now)
            typedAt.push_back(now());
    }
    void restart(const std::optional<QString>& prompt) override
    {
        restarts << prompt;
        running = true;
    }
};

class FakeTurnService final : public AutoPilotTurnService {
public:
    // Shared by the list and the cancel function. An empty `done` marks an answered call.
    // Cancelling only sets the flag, so a cancelled call still counts as pending and reply() still
    // completes it.
    struct Call {
        AutoPilotTurnRequest request;
        QString token;
        std::chrono::steady_clock::time_point at;
        Completion done;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Call>> calls;
    std::function<std::chrono::steady_clock::time_point()> now;

    Cancel nextTurn(const AutoPilotTurnRequest& request, const QString& token, const AuthEnvironment&,
                    Completion done) override
    {
        auto call = std::make_shared<Call>(Call{request, token, now ? now() : std::chrono::steady_clock::time_point{},
                                                std::move(done)});
        calls.push_back(call);
        return [call] { call->cancelled = true; };
    }
    std::shared_ptr<Call> pending() const
    {
        for (const auto& call : calls)
            if (call->done)
                return call;
        return nullptr;
    }
    // Answers the oldest call still waiting.
    void reply(Expected<AutoPilotDecision, AutoPilotClientError> result)
    {
        auto call = pending();
        if (!call)
            return;
        // Emptied before it runs: if the completion asks for another turn at once, pending() must
        // already skip this call.
        auto done = std::exchange(call->done, nullptr);
        done(std::move(result));
    }
};

class FakeAutoPilotClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    TimePoint t = TimePoint{} + std::chrono::hours(1);

    // Both functions capture this object, so the clock must outlive the controller that holds
    // them.
    AutoPilotController::Clock clock()
    {
        return {[this] { return t; }, [this](double seconds, std::function<void()> fn) -> std::function<void()> {
                    auto cancelled = std::make_shared<bool>(false);
                    m_pending.push_back({t + span(seconds), m_order++, std::move(fn), cancelled});
                    return [cancelled] { *cancelled = true; };
                }};
    }

    static std::chrono::steady_clock::duration span(double seconds)
    {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }
    double since(TimePoint start) const { return std::chrono::duration<double>(t - start).count(); }

    // Fires the pauses that come due, in order, until `done` holds or `seconds` have passed;
    // queued events are delivered between them.
    bool runUntil(const std::function<bool()>& done, double seconds)
    {
        // The limit is fixed at entry. With pauses due in 5 and 12 seconds and a limit of 10, the
        // first fires at 5, then time stops at 10 and the second stays queued.
        const TimePoint end = t + span(seconds);
        QCoreApplication::processEvents();
        while (!done()) {
            auto next = takeNext(end);
            if (!next) {
                t = end;
                return done();
            }
            // A pause may already be overdue if the test moved `t` itself; time must not run
            // backwards for it.
            t = std::max(t, next->due);
            next->fn();
            QCoreApplication::processEvents();
        }
        return true;
    }
    void advance(double seconds) { runUntil([] { return false; }, seconds); }
    int livePauses() const
    {
        // Cancelled entries stay in the list until takeNext() sweeps them, so they are skipped
        // here.
        int count = 0;
        for (const auto& p : m_pending)
            count += !*p.cancelled;
        return count;
    }

private:
    struct Pending {
        TimePoint due;
        quint64 order;
        std::function<void()> fn;
        std::shared_ptr<bool> cancelled;
    };
    // Picks the earliest pause due by `end`; equal times go in the order they were asked for.
    std::optional<Pending> takeNext(TimePoint end)
    {
        std::erase_if(m_pending, [](const Pending& p) { return *p.cancelled; });
        auto best = m_pending.end();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (it->due <= end && (best == m_pending.end() || std::tie(it->due, it->order) < std::tie(best->due, best->order)))
                best = it;
        if (best == m_pending.end())
            return std::nullopt;
        // Taken out of the list before it runs, because its function may add a pause and
        // invalidate the iterator.
        Pending taken = std::move(*best);
        m_pending.erase(best);
        return taken;
    }
    std::vector<Pending> m_pending;
    quint64 m_order = 0;
};

// An auth store on an unreachable server, kept in memory, for the views' sign-in states.
inline std::unique_ptr<AuthStore> makeMemoryAuthStore()
{
    AuthStoreEnvironment env;
    env.api = AuthAPI(AuthEnvironment{QUrl("http://127.0.0.1:9"), QUrl("https://quorvantel.one")});
    env.store = std::make_shared<MemoryCredentialStore>();
    return std::make_unique<AuthStore>(std::move(env));
}

inline void signIn(AuthStore& auth)
{
    // The hour of validity counts from the real wall clock, so advancing the fake clock does not
    // age the session.
    auth.beginSession({AuthUser{"u", "a@b.c", true, {}}, "at-1", QDateTime::currentDateTimeUtc().addSecs(3600), "rt", "fp"});
}

} // namespace qv::test
