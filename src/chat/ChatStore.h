#pragma once

#include "app/workspaces/CodingAgent.h"
#include "base/Expected.h"
#include "chat/ChatEngineError.h"
#include "chat/ChatEngineEvent.h"
#include "chat/ChatThread.h"
#include "chat/ChatThreadArchive.h"
#include "chat/ThreadEventReducer.h"
#include "chat/ToolApproval.h"
#include "notifications/AgentRunEventSubject.h"
#include "telemetry/PerfToken.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qv {

class ChatThreadStream;
class ChatTurnEngine;
class PluginGatewayLeasing;
struct ChatTurnRequest;

// The one owner of every chat thread: the ordered list with an index by thread id and one
// by item id per thread, one engine per thread that has run a turn, and the bookkeeping of
// running turns. Views observe it; everything that starts, reads or stops a chat goes
// through it. Main thread only.
//
// Without an archive the threads come from the JSON file, read in the constructor. With
// one the store starts unhydrated, stays fully usable, and merges the archive's threads
// in when its load arrives (threads made meanwhile stay, after the loaded ones).
//
// Signals: threadsChanged once per replacement of the list and once per stored change of
// a thread other than streamed text alone; every stored change of a thread also moves that
// thread's stream (threadStream), which is what views that follow one thread observe.
class ChatStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isHydrated READ isHydrated NOTIFY isHydratedChanged)
    Q_PROPERTY(QString lastPersistenceError READ lastPersistenceErrorText NOTIFY lastPersistenceErrorChanged)
    Q_PROPERTY(int activeThreadCount READ activeThreadCount NOTIFY threadsChanged)
public:
    using EngineFactory = std::function<std::unique_ptr<ChatTurnEngine>(CodingAgent)>;
    using Clock = std::function<QDateTime()>;
    using ApprovalResume = std::function<void(ToolApprovalDecision)>;
    using DelayedWork = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;

    static constexpr std::chrono::milliseconds kSaveDelay{1000};

    struct Options {
        // Absent: the threads live in the JSON file.
        std::shared_ptr<ChatThreadArchive> sqliteArchive;
        std::shared_ptr<PluginGatewayLeasing> gateway;
        // Default: an idle ChatEngine for the agent.
        EngineFactory engineFactory;
        // Default: the current UTC time.
        Clock now;
        // Default: random UUIDs.
        ChatItemIDSource newItemID;
        // Starts the debounced save's wait and returns what cancels it; default a QTimer on
        // the main thread. Tests pass their own to control time.
        DelayedWork scheduleSaveWork;
    };

    // A gateway tool call waiting for the user's decision.
    struct GatewayApprovalWaiter {
        QString requestID;
        ApprovalResume resume;
    };

    static constexpr qint64 kDeltaFlushBytes = 1 << 20;

    ChatStore(const QUrl& fileURL, Options options, QObject* parent = nullptr);
    explicit ChatStore(const QUrl& fileURL) : ChatStore(fileURL, Options{}) {}
    ~ChatStore() override;

    // The store over "chats.json" in the data folder, which the caller has made.
    static std::unique_ptr<ChatStore> makeDefault(const QString& dataFolder);

    // Loaded threads: clamped to their tool's engine profile; no turn survives a restart,
    // so running and waiting become idle and nothing is left streaming.
    static QList<ChatThread> normalizeLoadedThreads(QList<ChatThread> threads);

    // Queries. None changes a thread.
    const QList<ChatThread>& threads() const { return m_threads; }
    // A map lookup, never a scan. The pointer is valid until the store next changes.
    const ChatThread* threadWithID(const QUuid& id) const;
    // Newest updatedAt first; equal times keep list order.
    QList<ChatThread> threadsForProfile(const QUuid& profileID) const;
    QList<ChatThread> generalThreads() const;
    int activeThreadCount() const;
    int activeThreadCountForProfile(const QUuid& profileID) const;
    bool isTurnActive(const QUuid& threadID) const;
    // The stream of any id, made on first request and kept for the store's lifetime.
    ChatThreadStream* threadStream(const QUuid& threadID);

    bool isHydrated() const { return m_isHydrated; }
    const QHash<QUuid, QDateTime>& turnStartedAt() const { return m_turnStartedAt; }
    const QHash<QUuid, PendingToolApproval>& pendingApprovals() const { return m_pendingApprovals; }
    const std::optional<QString>& lastPersistenceError() const { return m_lastPersistenceError; }
    QString lastPersistenceErrorText() const { return m_lastPersistenceError.value_or(QString()); }
    AgentRunEventSubject& agentRunEvents() { return m_agentRunEvents; }
    uint64_t persistenceGeneration() const { return m_persistenceGeneration; }

    // Puts a thread into the list at `position` (clamped) and rebuilds the indexes.
    void insertThread(ChatThread thread, qsizetype position = 0);
    // Rebuilds the thread and item indexes; a later duplicate id wins.
    void reindex();

    // Starts a turn of the thread's engine (made once per thread by the factory), with the
    // batch callback when the engine offers it; on success the thread runs.
    Expected<Ok, ChatEngineError> startTurnEngine(const QUuid& threadID, const ChatTurnRequest& request);
    // Stops an active turn: a running engine is signalled and its exit ends the turn;
    // without one, queued text is applied and the turn ends at once. Nothing otherwise.
    void stopTurn(const QUuid& threadID);
    // Ends all work at quit: every turn stopped, every child gone at once, waiting
    // approvals answered, queued text applied, and a synchronous save.
    void shutDown();

    // Events of a running turn. Text alone is queued per thread and applied together
    // 1/60 s after the first of it, or first when the queue would pass 1 MiB; any other
    // event applies the queue first.
    void receiveEngineEvents(const ChatEngineEventBatch& events, const QUuid& threadID);
    void applyEngineEvent(const ChatEngineEvent& event, const QUuid& threadID);
    void flushThreadDeltas(const QUuid& threadID);
    void flushQueuedDeltas();
    void discardThreadDeltas(const QUuid& threadID);
    // The one writer of thread state from events; a thread the store does not hold
    // drops them.
    void applyEvent(const ChatEngineEventBatch& events, const QUuid& threadID);

    // Holds a gateway tool call until the user decides; a newer call of the same thread
    // answers the older one deny.
    void waitForGatewayApproval(const QUuid& threadID, const PendingToolApproval& approval, ApprovalResume resume);
    void resumeGatewayWaiter(const QUuid& threadID, ToolApprovalDecision decision);
    // The gateway session leased for the thread's turn, given back without waiting.
    void recordGatewaySession(const QUuid& threadID, const QUuid& sessionID);
    void releaseGatewaySession(const QUuid& threadID);

    // A save a second after the last request.
    void scheduleSave();
    // Before hydration only a synchronous save with an archive writes (keeping stored
    // threads not loaded yet); any other is owed and runs once hydration ends.
    void saveNow(bool synchronously);

signals:
    void threadsChanged();
    void isHydratedChanged();
    void lastPersistenceErrorChanged();
    void turnStartedAtChanged();
    void pendingApprovalsChanged();

private:
    // Tests reach the indexes to plant entries no public operation makes.
    friend class ChatStoreProbe;

    void loadJSON();
    void hydrate(ChatThreadArchive::Load load);
    // A save's outcome on the main thread: only the newest generation speaks to the user.
    void finishSave(const ChatThreadArchive::SaveResult& result, qsizetype threadCount, bool coalesced,
                    const PerfToken& token);
    void cancelScheduledSave();
    void setLastPersistenceError(std::optional<QString> text);
    void scheduleDeltaFlush(const QUuid& threadID);
    void applyDeltaQueue(const QUuid& threadID, bool apply);
    void finishTurnBookkeeping(const QUuid& threadID);
    QDateTime now() const;
    qsizetype totalItemCount() const;

    QList<ChatThread> m_threads;
    std::map<QUuid, std::unique_ptr<ChatThreadStream>> m_threadStreams;
    bool m_isHydrated = true;
    bool m_pendingSaveWhileHydrating = false;
    QHash<QUuid, QDateTime> m_turnStartedAt;
    QHash<QUuid, PendingToolApproval> m_pendingApprovals;
    std::optional<QString> m_lastPersistenceError;
    AgentRunEventSubject m_agentRunEvents;
    std::map<QUuid, std::unique_ptr<ChatTurnEngine>> m_engines;
    EngineFactory m_engineFactory;
    const QUrl m_fileURL;
    const std::shared_ptr<ChatThreadArchive> m_sqliteArchive;
    uint64_t m_persistenceGeneration = 0;
    std::shared_ptr<PluginGatewayLeasing> m_gateway;
    DelayedWork m_scheduleSaveWork;
    std::function<void()> m_cancelSaveWork; // set while a debounced save is pending
    uint64_t m_saveTicket = 0;              // names the pending debounced save
    uint64_t m_nextTicket = 0;
    QHash<QUuid, QUuid> m_gatewaySessions;
    QHash<QUuid, GatewayApprovalWaiter> m_gatewayApprovalWaiters;
    QHash<QUuid, qsizetype> m_threadIndexByID;
    QHash<QUuid, ChatItemIndex> m_itemIndexByThreadID;
    QHash<QUuid, ChatEngineEventBatch> m_queuedDeltas;
    QHash<QUuid, qint64> m_queuedDeltaBytes;
    QHash<QUuid, uint64_t> m_deltaFlushWork; // ticket of each thread's pending flush
    QSet<QUuid> m_stoppedByUser;
    Clock m_now;
    ChatItemIDSource m_newItemID;
    PerfToken m_loadToken;
};

} // namespace qv
