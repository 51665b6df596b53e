#pragma once

// A thread pane session with everything outside it stood in: a clock the test sets, item
// and run ids the test can script, the 1/60 s flush as a timer the test fires, engines
// that record what the session asks of them and deliver what the test hands them, and a
// bus of run events of its own.
#include "base/Preferences.h"
#include "chat/ChatTurnRequest.h"
#include "notifications/AgentRunEvent.h"
#include "notifications/AgentRunEventSubject.h"
#include "panes/store/ThreadPaneSnapshot.h"
#include "panes/store/ThreadSession.h"

#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::test {

struct FakeEngineState {
    CodingAgent agent = CodingAgent::claude;
    QList<ChatTurnRequest> requests;
    ChatEngineEventHandler onEvent;
    bool running = false;
    int stops = 0;
    int terminates = 0;
    bool released = false;
    QList<std::pair<QString, ToolApprovalDecision>> answers;

    // One batch, as the engine hands it over: one event at a time through the relay.
    void deliver(const ChatEngineEventBatch& batch) const { deliverChatEngineEvents(batch, onEvent); }
};

struct FakeEngines {
    QList<std::shared_ptr<FakeEngineState>> made;
    std::optional<ChatEngineError> failNextStart;
    std::shared_ptr<FakeEngineState> last() const { return made.isEmpty() ? nullptr : made.last(); }
};

class FakeEngine final : public ThreadPaneEngine {
public:
    FakeEngine(CodingAgent agent, std::shared_ptr<FakeEngines> engines) : m_engines(std::move(engines))
    {
        m_state = std::make_shared<FakeEngineState>();
        m_state->agent = agent;
        m_engines->made.append(m_state);
    }
    ~FakeEngine() override { m_state->released = true; }

    CodingAgent agent() const override { return m_state->agent; }
    bool isRunning() const override { return m_state->running; }
    Expected<Ok, ChatEngineError> start(const ChatTurnRequest& request, ChatEngineEventHandler onEvent) override
    {
        if (auto failure = std::exchange(m_engines->failNextStart, std::nullopt))
            return unexpected(*failure);
        m_state->requests.append(request);
        m_state->onEvent = std::move(onEvent);
        m_state->running = true;
        return Ok{};
    }
    void stop() override
    {
        ++m_state->stops;
        m_state->running = false;
    }
    void terminate(bool) override { ++m_state->terminates; }
    bool stopIfRunning() override
    {
        const bool was = m_state->running;
        stop();
        return was;
    }
    void answerApproval(const PendingToolApproval& approval, ToolApprovalDecision decision) override
    {
        m_state->answers.append({approval.id, decision});
    }

private:
    std::shared_ptr<FakeEngines> m_engines;
    std::shared_ptr<FakeEngineState> m_state;
};

class ThreadSessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        workspace = workspaceAt(dir.path() + QStringLiteral("/work"));
        ASSERT_TRUE(QDir().mkpath(workspace.path));
        workspace.customName = QStringLiteral("Atlas");
        m_subscription = std::make_unique<AgentRunEventSubscription>(
            runEvents.subscribe([this](const AgentRunEvent& e) { raised.append(e); }));
    }

    virtual std::shared_ptr<ThreadSessionServices> services()
    {
        auto s = std::make_shared<ThreadSessionServices>();
        s->now = [this] { return clock; };
        s->newID = [this] {
            if (!scriptedIDs.isEmpty())
                return scriptedIDs.takeFirst();
            // Counted in the first eight digits, which is what item ids keep of a UUID.
            return QUuid(QStringLiteral("%1-0000-4000-8000-000000000000").arg(++m_drawn, 8, 16, QLatin1Char('0')));
        };
        s->singleShot = [this](std::chrono::microseconds delay, std::function<void()> fire) {
            timerDelays.append(delay);
            timers.append(std::move(fire));
        };
        s->makeEngine = [engines = engines](CodingAgent agent) { return std::make_unique<FakeEngine>(agent, engines); };
        s->runEvents = &runEvents;
        s->dataFolder = [this] { return std::optional<QString>(dir.path() + QStringLiteral("/data")); };
        s->preferences = &preferences;
        return s;
    }

    std::unique_ptr<ThreadSession> make(std::optional<ChatThread> thread = std::nullopt,
                                        CodingAgent provider = CodingAgent::claude, const QString& draft = {})
    {
        auto session = std::make_unique<ThreadSession>(workspace, paneID, std::move(thread), provider, draft, services());
        QObject::connect(session.get(), &ThreadSession::threadChanged, [this] { ++published; });
        return session;
    }

    // Runs the queued engine calls (starts, retirements, interrupts, answers).
    static void drain() { QCoreApplication::processEvents(); }
    void fireTimers()
    {
        const auto due = std::exchange(timers, {});
        for (const auto& fire : due)
            fire();
    }

    // Sends `text` and runs the queued start; the fake engine then holds the turn.
    void sendTurn(ThreadSession& session, const QString& text = QStringLiteral("hello"))
    {
        session.setDraft(text);
        session.send();
        drain();
    }

    QList<AgentRunEventKind> raisedKinds() const
    {
        QList<AgentRunEventKind> kinds;
        for (const AgentRunEvent& e : raised)
            kinds.append(e.kind);
        return kinds;
    }

    QTemporaryDir dir;
    Workspace workspace;
    const QUuid paneID{QStringLiteral("7e57ab1e-0000-4000-8000-000000000001")};
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);
    QList<QUuid> scriptedIDs;
    QList<std::function<void()>> timers;
    QList<std::chrono::microseconds> timerDelays;
    std::shared_ptr<FakeEngines> engines = std::make_shared<FakeEngines>();
    AgentRunEventSubject runEvents;
    QList<AgentRunEvent> raised;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.json"))};
    int published = 0;

private:
    std::unique_ptr<AgentRunEventSubscription> m_subscription;
    int m_drawn = 0;
};

} // namespace qv::test
