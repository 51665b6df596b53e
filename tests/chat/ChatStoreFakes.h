#pragma once

#include "chat/ChatStore.h"
#include "chat/ChatStoreTurnState.h"
#include "chat/ChatTurnEngine.h"
#include "chat/ChatTurnRequest.h"
#include "plugins/PluginGatewayLeasing.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace qv {

// Reaches the store's indexes and turn bookkeeping, which no public operation shows.
class ChatStoreProbe {
public:
    static void plantThreadIndex(ChatStore& store, const QUuid& id, qsizetype position)
    {
        store.m_threadIndexByID.insert(id, position);
    }
    static ChatItemIndex itemIndex(const ChatStore& store, const QUuid& id)
    {
        return store.m_itemIndexByThreadID.value(id);
    }
    static bool hasActiveRun(const ChatStore& store, const QUuid& id)
    {
        const ChatStore::TurnState* turn = store.findTurn(id);
        return turn && turn->runID;
    }
    static bool holdsTurnState(const ChatStore& store, const QUuid& id) { return store.findTurn(id) != nullptr; }
    static bool isQueued(const ChatStore& store, const QUuid& id)
    {
        const ChatStore::TurnState* turn = store.findTurn(id);
        return turn && !turn->queuedDeltas.isEmpty();
    }
};

} // namespace qv

namespace qv::test {

// What fake engines did, shared by every engine one factory made.
struct EngineLog {
    QStringList starts;           // the prompts, in order
    QList<ChatTurnRequest> requests; // the whole requests, in order
    std::optional<ChatEngineError> refuseNext; // the next start of any engine fails so
    QList<bool> terminations;     // `immediately` of each terminate
    int stops = 0;
};

// A turn engine that runs nothing: a test decides whether it counts as running and which
// events it reports. Per-event delivery unless made batched.
class FakeEngine : public virtual ChatTurnEngine {
public:
    FakeEngine(CodingAgent agent, std::shared_ptr<EngineLog> log) : m_agent(agent), m_log(std::move(log)) {}
    CodingAgent agent() const override { return m_agent; }
    bool isRunning() const override { return running; }
    Expected<Ok, ChatEngineError> start(const ChatTurnRequest& request, ChatEngineEventHandler onEvent) override
    {
        if (refuse)
            return unexpected(*refuse);
        if (const std::optional<ChatEngineError> refused = std::exchange(m_log->refuseNext, std::nullopt))
            return unexpected(*refused);
        m_log->starts.append(request.prompt);
        m_log->requests.append(request);
        running = true;
        onEventHandler = std::move(onEvent);
        return Ok{};
    }
    void stop() override
    {
        ++m_log->stops;
        running = false;
    }
    void terminate(bool immediately) override { m_log->terminations.append(immediately); }

    void report(const ChatEngineEventBatch& batch)
    {
        if (onBatchHandler)
            onBatchHandler(batch);
        else
            deliverChatEngineEvents(batch, onEventHandler);
    }

    bool running = false;
    std::optional<ChatEngineError> refuse;
    ChatEngineEventHandler onEventHandler;
    ChatEngineBatchHandler onBatchHandler;

private:
    CodingAgent m_agent;
    std::shared_ptr<EngineLog> m_log;
};

class FakeBatchedEngine final : public FakeEngine, public BatchedChatTurnEngine {
public:
    using FakeEngine::FakeEngine;
    Expected<Ok, ChatEngineError> startBatched(const ChatTurnRequest& request, ChatEngineBatchHandler onBatch) override
    {
        auto started = start(request, {});
        onBatchHandler = std::move(onBatch);
        return started;
    }
};

// Makes fake engines and keeps them reachable by the test.
struct FakeEngineFactory {
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
    QList<FakeEngine*> made;
    bool batched = false;

    ChatStore::EngineFactory factory()
    {
        return [this](CodingAgent agent) -> std::unique_ptr<ChatTurnEngine> {
            std::unique_ptr<FakeEngine> engine;
            if (batched)
                engine = std::make_unique<FakeBatchedEngine>(agent, log);
            else
                engine = std::make_unique<FakeEngine>(agent, log);
            made.append(engine.get());
            return engine;
        };
    }
};

// Waits that run only when the test says so. Each records its delay; cancelling marks it,
// and a cancelled wait runs only when the test plays a late timer on purpose.
struct FakeTimers {
    struct Wait {
        std::chrono::milliseconds delay;
        std::function<void()> work;
        bool cancelled = false;
        bool ran = false;
    };
    std::vector<std::shared_ptr<Wait>> waits;

    ChatStore::DelayedWork work()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> run) {
            auto wait = std::make_shared<Wait>(Wait{delay, std::move(run)});
            waits.push_back(wait);
            return std::function<void()>([wait] { wait->cancelled = true; });
        };
    }
    // Waits neither run nor cancelled.
    int pending() const
    {
        return int(std::count_if(waits.cbegin(), waits.cend(), [](const auto& w) { return !w->cancelled && !w->ran; }));
    }
    // Runs every wait due so far, in the order they began; `late` also runs cancelled ones.
    void fire(bool late = false)
    {
        const auto due = waits;
        for (const auto& wait : due) {
            if (wait->ran || (wait->cancelled && !late))
                continue;
            wait->ran = true;
            wait->work();
        }
    }
};

// Leases wait until the test answers them, in any order; renewals and releases are recorded.
struct FakeGateway final : PluginGatewayLeasing {
    struct Lease {
        PluginGatewayLeaseRequest request;
        LeaseCompletion done;
        PluginGatewayLaunch launch;
    };
    QList<Lease> leases;
    QList<QUuid> renewed;
    QList<QUuid> released;
    int releasedAll = 0;

    void lease(PluginGatewayLeaseRequest request, LeaseCompletion done) override
    {
        PluginGatewayLaunch launch{QUuid::createUuid(), QUrl(QStringLiteral("http://127.0.0.1:4567/mcp")),
                                   QStringLiteral("token-%1").arg(leases.size())};
        leases.append({std::move(request), std::move(done), launch});
    }
    void renew(const QUuid& sessionID, RenewCompletion done) override
    {
        renewed.append(sessionID);
        if (done)
            done(QDateTime::currentDateTimeUtc().addSecs(900));
    }
    void release(const QUuid& sessionID) override { released.append(sessionID); }
    void releaseAll() override { ++releasedAll; }

    // Completes lease `i` with its launch, or with the error.
    void answer(qsizetype i, std::optional<PluginGatewayError> error = std::nullopt)
    {
        if (error)
            leases[i].done(unexpected(*error));
        else
            leases[i].done(leases[i].launch);
    }
};

// An archive whose load answers from a thread of its own once the test lets it, and which
// records every save it is asked for ("save", "sync", "merge").
class FakeArchive final : public ChatThreadArchive {
public:
    // A load the test never answered ends empty, so a failed test cannot hang here.
    ~FakeArchive() override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_release = true;
            m_released.wakeAll();
        }
        joinLoader();
    }

    void load(LoadCompletion completion) override
    {
        m_loader = std::thread([this, completion = std::move(completion)] {
            QMutexLocker lock(&m_mutex);
            while (!m_release)
                m_released.wait(&m_mutex);
            Load load = m_load;
            loadThread = QThread::currentThread();
            lock.unlock();
            completion(std::move(load));
        });
    }
    void answerLoad(Load load)
    {
        QMutexLocker lock(&m_mutex);
        m_load = std::move(load);
        m_release = true;
        m_released.wakeAll();
    }
    void joinLoader()
    {
        if (m_loader.joinable())
            m_loader.join();
    }

    void save(QList<ChatThread> threads, uint64_t generation, SaveCompletion completion) override
    {
        record(QStringLiteral("save"), threads);
        completion({generation, 1, saveError, false});
    }
    SaveResult saveSynchronously(QList<ChatThread> threads, uint64_t generation) override
    {
        record(QStringLiteral("sync"), threads);
        return {generation, 1, saveError, false};
    }
    SaveResult saveMergingStoredThreads(QList<ChatThread> threads, uint64_t generation) override
    {
        record(QStringLiteral("merge"), threads);
        return {generation, 1, saveError, false};
    }

    QStringList saves;
    QList<QList<ChatThread>> snapshots;
    std::optional<QString> saveError;
    QThread* loadThread = nullptr;

private:
    void record(const QString& kind, const QList<ChatThread>& threads)
    {
        saves.append(kind);
        snapshots.append(threads);
    }

    QMutex m_mutex;
    QWaitCondition m_released;
    bool m_release = false;
    Load m_load;
    std::thread m_loader;
};

} // namespace qv::test
