#pragma once

#include "agents/AgentMindChange.h"
#include "agents/mind/LearnedSkill.h"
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
#include <QPointer>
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
#include <vector>

namespace qv {

class AgentMessageRouter;
class AgentMindStore;
struct AgentMind;
class AgentProfile;
class ArchivedChatStore;
class RoutineStore;
struct ChatEngineProfile;
class ChatTurnEngine;
class ChatTurnNeighbours;
class PluginGatewayError;
class PluginGatewayLeasing;
struct ChatTurnRequest;
struct PluginGatewayLaunch;
struct PluginGatewayLeaseRequest;
class ChatThreadStream;
class ChatTurnEngine;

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
    // The archive's load and save problems, shown beside the store's own.
    Q_PROPERTY(QString archivePersistenceError READ archivePersistenceErrorText NOTIFY archivePersistenceErrorChanged)
    // Both of the above as one text for the user, a line each; what every chat view shows
    // until the next good save.
    Q_PROPERTY(QString persistenceNotice READ persistenceNotice NOTIFY persistenceNoticeChanged)
public:
    using EngineFactory = std::function<std::unique_ptr<ChatTurnEngine>(CodingAgent)>;
    using Clock = std::function<QDateTime()>;
    using ApprovalResume = std::function<void(ToolApprovalDecision)>;
    using DelayedWork = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()>)>;
    // The turn's analytics: whether it succeeded and when it started, if known.
    using TurnCompletedTracker = std::function<void(const QUuid& threadID, bool success, std::optional<QDateTime> startedAt)>;
    // Lets the agent look back on the turn that just ended.
    using ReflectionStarter = std::function<void(const QUuid& threadID, const QUuid& profileID, bool ok)>;

    static constexpr std::chrono::milliseconds kSaveDelay{1000};
    // However often the debounced save is pushed back, changes wait no longer than this, so
    // a turn that streams for minutes loses at most these seconds to a crash.
    static constexpr std::chrono::milliseconds kLongestUnsavedSpan{5000};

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
        // Starts the wait before queued streamed text is applied, the same way.
        DelayedWork scheduleDeltaWork;
        // The agents' homes: tool items that read a skill count as its use, and an agent's
        // mind is read again after its turn. Absent: no skill notes from tool items.
        QPointer<AgentMindStore> minds;
        // Absent: nothing is tracked.
        TurnCompletedTracker trackTurnCompleted;
        // Given: called in place of the store's own reflection after an agent's turn.
        ReflectionStarter startReflection;
        // The archived chats; absent: "archived-chats.json" beside the store's file, on the
        // system clock. Must have no parent.
        std::shared_ptr<ArchivedChatStore> archive;
        // Briefings, mail, teammates and plugin connections for sent turns. Absent: agent
        // turns get no system prompt and no plugins.
        std::shared_ptr<ChatTurnNeighbours> neighbours;
        // The data folder: general chats work in its "chat" folder and staged attachments
        // live in its "chat-attachments". Empty: this flavour's data folder.
        QString dataFolder;
        // The router an agent's messaging tools send through.
        QPointer<AgentMessageRouter> router;
        // The routines an agent's schedule tool changes.
        QPointer<RoutineStore> routines;
        // The wait between renewals of a running turn's gateway lease, as above.
        DelayedWork scheduleRenewWork;
        // The composer's unsent drafts: whether a thread's holds text or files, and
        // forgetting a discarded thread's. Absent: no thread has one.
        std::function<bool(const QUuid&)> holdsComposerDraft;
        std::function<void(const QUuid&)> removeComposerDraft;
    };

    // A gateway tool call waiting for the user's decision.
    struct GatewayApprovalWaiter {
        QString requestID;
        ApprovalResume resume;
    };

    static constexpr qint64 kDeltaFlushBytes = 1 << 20;
    // Well inside the gateway's 900 s lease, so a long turn never loses its session.
    static constexpr std::chrono::milliseconds kGatewayRenewInterval{300'000};
    static constexpr qsizetype kDefaultMemoryBudget = 2200;
    static inline const QString kReflectionModelClaude = QStringLiteral("haiku");
    static inline const QString kReflectionModelCodex = QStringLiteral("gpt-5.6-luna");
    static inline const QString kReflectionFailedPrefix = QStringLiteral("Couldn't reflect on this turn: ");
    static inline const QString kPluginAccessEndedText = QStringLiteral(
        "Plugin access for this turn ended, so the agent's plugin calls are refused until you send another message.");
    // 1/60 s, rounded up to the timer's millisecond.
    static constexpr std::chrono::milliseconds kDeltaFlushDelay{17};

    ChatStore(const QUrl& fileURL, Options options, QObject* parent = nullptr);
    explicit ChatStore(const QUrl& fileURL) : ChatStore(fileURL, Options{}) {}
    ~ChatStore() override;

    // Reports "chat_turn_completed" with whether the turn succeeded and its whole
    // milliseconds, for turns whose start is known; `now` defaults to the current UTC time.
    static TurnCompletedTracker analyticsTurnTracker(Clock now = {});

    // The store over the archive in the data folder, which the caller has made, importing
    // "chats.json" once; `options` gives the rest.
    static std::unique_ptr<ChatStore> makeDefault(const QString& dataFolder, Options options = {});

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
    // The data folder that holds the general chats' working folder and staged attachments;
    // empty when there is none.
    QString dataFolder() const { return dataBaseFolder(); }
    // Each running turn's start, by thread; and one thread's, none when it runs no turn.
    QHash<QUuid, QDateTime> turnStartedAt() const;
    std::optional<QDateTime> turnStartedAt(const QUuid& threadID) const;
    // Each thread's waiting calls, oldest first; a thread with none has no entry.
    QHash<QUuid, QList<PendingToolApproval>> pendingApprovals() const;
    QList<PendingToolApproval> pendingApprovals(const QUuid& threadID) const;
    const std::optional<QString>& lastPersistenceError() const { return m_lastPersistenceError; }
    QString lastPersistenceErrorText() const { return m_lastPersistenceError.value_or(QString()); }
    ArchivedChatStore& archive() const { return *m_archive; }
    QString archivePersistenceErrorText() const;
    QString persistenceNotice() const;
    AgentRunEventSubject& agentRunEvents() { return m_agentRunEvents; }
    uint64_t persistenceGeneration() const { return m_persistenceGeneration; }

    // Puts a thread into the list at `position` (clamped) and rebuilds the indexes.
    void insertThread(ChatThread thread, qsizetype position = 0);
    // Rebuilds the thread and item indexes; a later duplicate id wins.
    void reindex();

    // Starts a turn of the thread's engine (made once per thread by the factory), with the
    // batch callback when the engine offers it; on success the thread runs.
    Expected<Ok, ChatEngineError> startTurnEngine(const QUuid& threadID, const ChatTurnRequest& request);
    // Starts a turn in the thread: the user's item, a running thread and the request; a
    // general chat (no profile) starts its engine at once, an agent's turn first leases its
    // gateway session. Silent for an empty message, an unknown thread or one already busy;
    // every other failure ends the turn with an error item.
    void sendTurn(const QString& prompt, const QList<LocalFileAttachment>& attachments, const QUuid& threadID,
                  const std::optional<AgentProfile>& profile);
    // The turn's current directory: the agent's prepared home for an agent's thread, else
    // the general chat folder.
    QString workingDirectory(const ChatThread& thread, const std::optional<AgentProfile>& profile);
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

    // The run a turn belongs to, named in the run events of an agent's thread, with the
    // agent's name as the profile used for the turn gives it ("Agent" without one).
    void recordTurnRun(const QUuid& threadID, const QUuid& runID, std::optional<QString> agentName = std::nullopt);
    // The thread's next finished turn raises no settled run event.
    void suppressCompletion(const QUuid& threadID);
    // A note at the end of the thread's transcript, applied after its queued text; an unknown
    // thread takes none.
    void addNote(const QUuid& threadID, const QString& text);
    // A change the agent's own tools made during a turn, shown as a note.
    void deliverLearnedChange(const AgentMindChange& change, const QUuid& threadID);
    // The reflection run now current for the thread, with its gateway session.
    void recordReflectionRun(const QUuid& threadID, const QUuid& runID, std::optional<QUuid> sessionID);
    // An event of a reflection run: what it learned and its errors reach the thread while
    // the run is current; its end closes the run; everything else is dropped.
    void handleReflectionEvent(const ChatEngineEvent& event, const QUuid& threadID, const QUuid& runID,
                               std::optional<QUuid> sessionID);
    void finishReflection(const QUuid& threadID, const QUuid& runID, std::optional<QUuid> sessionID);
    // After an agent's successful turn: a short read-only turn of the same agent on a small
    // model that keeps what is worth remembering. Runs when the agent's profile allows it
    // and the thread used tools, or the builder corrected the agent, or every fifth message.
    // A newer reflection of the thread replaces a running one.
    void startReflection(const QUuid& threadID, const QUuid& agentID, bool ok);
    // Ends the thread's reflection: its engine stopped, its session given back.
    void cancelReflection(const QUuid& threadID);

    // ---- Archiving. Each saves the chat list at once.

    // Puts the thread into the archive and ends everything that runs for it; when the
    // archive cannot be saved the thread stays, its turn untouched. An unknown id still
    // clears what is left of a turn under it.
    void archiveThread(const QUuid& threadID);
    // Takes the thread out of the archive and back into the list, settled as a loaded one
    // is. A thread whose id is live already stays as it is, without a copy.
    std::optional<ChatThread> restoreArchivedThread(const QUuid& threadID);

    // Holds a gateway tool call until the user decides. Calls of one thread queue in the
    // order they arrive, each with its own card; none answers another.
    void waitForGatewayApproval(const QUuid& threadID, const PendingToolApproval& approval, ApprovalResume resume);
    // Answers every call of the thread that waits, oldest first: the turn is ending.
    void resumeGatewayWaiters(const QUuid& threadID, ToolApprovalDecision decision);
    // The user's answer on the card of `approvalID`, which reaches that call alone. An id
    // that no card of the thread shows (answered, or gone with its turn) changes nothing. A
    // card whose call no longer waits is cleared and stops the turn, since nobody is left
    // to receive the answer.
    void resolveToolApproval(const QUuid& threadID, const QString& approvalID, ToolApprovalDecision decision);
    // The gateway ended a session by itself (revoked, expired or stopped): a call of that
    // turn waiting for the user is refused and its card cleared, and the thread says why.
    void gatewaySessionEnded(const QUuid& sessionID);
    // The gateway session leased for the thread's turn, given back without waiting.
    void recordGatewaySession(const QUuid& threadID, const QUuid& sessionID);
    void releaseGatewaySession(const QUuid& threadID);

    // ---- Making and discarding chats. None of these saves.

    // No items, neither running nor waiting, and no unsent composer text or files: a thread
    // the user has not started and would lose nothing by.
    bool isEmptyDraft(const ChatThread& thread) const;
    // A fresh thread at the front of the list, with the agent's engine settings or the
    // provider's defaults.
    ChatThread createAgentThread(const AgentProfile& profile);
    ChatThread createGeneralThread(CodingAgent provider, const std::optional<QString>& model);
    // The owner's nearest empty draft, reused (its places follow the profile, or it takes
    // the provider and model), its other empty drafts discarded; else a new thread.
    ChatThread newAgentChat(const AgentProfile& profile);
    ChatThread newGeneralChat(CodingAgent provider, const std::optional<QString>& model);
    // Removes the owner's empty drafts (general chats when `owner` is none) but `keep`,
    // with their composer drafts and staged attachment folders.
    void discardEmptyDrafts(const std::optional<QUuid>& owner, const std::optional<QUuid>& keep);

    // ---- One thread's settings. These publish but do not save; an unknown id does nothing.
    void setMode(const QUuid& threadID, ChatRunMode mode);
    void setPlan(const QUuid& threadID, bool plan);
    void setTitle(const QUuid& threadID, const QString& title);
    void setPlaces(const QUuid& threadID, const QStringList& places);
    void setProvider(const QUuid& threadID, CodingAgent provider, const std::optional<ChatEngineProfile>& profile);
    // Provider and model together; the options re-resolved from the current selections
    // (none without a profile) and the places emptied; mode and plan stay.
    void setProviderAndModel(const QUuid& threadID, CodingAgent provider, const std::optional<QString>& model,
                             const std::optional<ChatEngineProfile>& profile);
    void replaceThread(const ChatThread& thread);

    // ---- The user's changes: each is held to the thread's engine profile, a request that
    // does not fit is ignored without a word, and the rest save at once. updatedAt stays.
    void renameThread(const QUuid& threadID, const QString& title);
    void changeMode(ChatRunMode mode, const QUuid& threadID);
    void changeModel(const std::optional<QString>& model, const QUuid& threadID);
    void changeProviderOption(const QString& optionID, const ChatProviderOptionValue& value, const QUuid& threadID);
    // Only before the first item; drops the cached engine; not saved.
    void switchProvider(CodingAgent provider, const QUuid& threadID);

    // ---- Following an agent's saved profile.

    // Every thread of the agent on another tool moves to `engine`: a turn under way ends
    // in an error, its child is signalled, and the conversation goes on in a new session.
    void stopTurnsOnEngineChange(const QUuid& profileID, CodingAgent engine);
    // The agent's empty drafts take the profile's engine settings; saved when one changed.
    void syncDraftsWithProfile(const AgentProfile& profile);

    static inline const QString kEngineChangedText = QStringLiteral("This agent's engine changed, so the turn stopped.");

    // A save a second after the last request.
    void scheduleSave();
    // Before hydration only a synchronous save with an archive writes (keeping stored
    // threads not loaded yet); any other is owed and runs once hydration ends.
    void saveNow(bool synchronously);

signals:
    void threadsChanged();
    void isHydratedChanged();
    void lastPersistenceErrorChanged();
    void archivePersistenceErrorChanged();
    void persistenceNoticeChanged();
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
    // Skill use read from an agent's tool item: recorded in its SKILL.md and returned as
    // the change to note.
    std::optional<AgentMindChange> detectSkillUse(const ChatItem& item, const QUuid& agentID);
    std::optional<LearnedSkill> findUsedSkill(const QUuid& agentID, QStringView text) const;
    AgentRunEvent runEvent(const ChatThread& thread, const QUuid& runID, AgentRunEventKind kind) const;
    // Both defined in ChatStoreTurnState.h.
    struct TurnState;
    struct ReflectionState;
    // What a finished turn leaves for after the thread is written back.
    struct FinishedTurn {
        bool ok = false;
        bool success = false;
        std::optional<QDateTime> startedAt;
        std::optional<QUuid> profileID;
    };
    // `ended` holds the state of each turn the batch finished, taken out as it finished.
    void finishTurnBookkeeping(const QUuid& threadID, const FinishedTurn& finished, const ChatThread& thread,
                               std::vector<std::unique_ptr<TurnState>> ended);
    DelayedWork timerWork();
    // One agent turn's wait for its mind and its lease, on the main thread; `cancelled` once
    // its turn ended or a newer send replaced it.
    struct GatewayPreparation {
        bool cancelled = false;
    };
    // Each pending flush of a thread's streamed text: its ticket and what cancels its wait.
    struct DeltaFlush {
        uint64_t ticket = 0;
        std::function<void()> cancel;
    };
    // The thread's turn state, made on first need; none before that.
    TurnState& turnFor(const QUuid& threadID);
    TurnState* findTurn(const QUuid& threadID);
    const TurnState* findTurn(const QUuid& threadID) const;
    // The one end of a turn's state: its preparation cancelled, its renewal and queued text's
    // flush cancelled, its waiting calls answered with `decision`, its session given back and
    // its profile kept for the look back. Nothing of it stays.
    void endTurn(const QUuid& threadID, ToolApprovalDecision decision);
    // The same in two steps: the state taken out of the store at once, and given up later.
    std::unique_ptr<TurnState> takeTurn(const QUuid& threadID);
    void retireTurn(const QUuid& threadID, std::unique_ptr<TurnState> turn, ToolApprovalDecision decision);
    ReflectionState& reflectionFor(const QUuid& threadID);
    ReflectionState* findReflection(const QUuid& threadID);
    // An agent turn between its send and its lease: what the lease and the engine will take
    // once the agent's mind is read.
    struct PreparedAgentTurn;
    void mindArrived(const QUuid& threadID, const std::shared_ptr<GatewayPreparation>& preparation,
                     const std::shared_ptr<PreparedAgentTurn>& turn, Expected<AgentMind, QString> mind);
    // The preparation is the thread's latest send, not cancelled, and its turn still runs.
    bool isCurrentPreparation(const QUuid& threadID, const std::shared_ptr<GatewayPreparation>& preparation) const;
    void refuseTurn(const QUuid& threadID, const QString& message);
    ChatTurnEngine& engineFor(const QUuid& threadID, CodingAgent agent);
    Expected<Ok, ChatEngineError> launchEngine(ChatTurnEngine& engine, const ChatTurnRequest& request,
                                               const QUuid& threadID);
    QStringList additionalDirectories(const ChatThread& thread, const QList<LocalFileAttachment>& attachments,
                                      const QString& workingDirectory) const;
    QString stagingFolder(const QUuid& threadID) const;
    void runTurnWithGateway(const QUuid& threadID, const std::shared_ptr<GatewayPreparation>& preparation,
                            PluginGatewayLeaseRequest lease, ChatTurnRequest request, QList<QUuid> deliveredMessageIDs);
    void leaseArrived(const QUuid& threadID, const std::shared_ptr<GatewayPreparation>& preparation,
                      Expected<PluginGatewayLaunch, PluginGatewayError> lease, ChatTurnRequest request,
                      const QList<QUuid>& deliveredMessageIDs);
    void finishGatewayPreparation(const QUuid& threadID, const std::shared_ptr<GatewayPreparation>& preparation);
    // One reflection run from its lease to its engine's start; `cancelled` once it is replaced.
    struct ReflectionTask {
        QUuid runID;
        bool cancelled = false;
    };
    bool isCurrentReflection(const QUuid& threadID, const QUuid& runID) const;
    void runReflection(const QUuid& threadID, const std::shared_ptr<const AgentProfile>& profile,
                       const std::shared_ptr<ReflectionTask>& task);
    void reflectionLeaseArrived(const QUuid& threadID, const ChatThread& thread,
                                const std::shared_ptr<const AgentProfile>& profile, const QString& directory,
                                const std::shared_ptr<ReflectionTask>& task,
                                Expected<PluginGatewayLaunch, PluginGatewayError> lease);
    // A lease or start that failed: the run is cleared; the error logged, and one the user
    // can act on left as a note.
    void reflectionFailed(const QUuid& threadID, const std::shared_ptr<ReflectionTask>& task, const QString& reason,
                          bool noteInThread);
    void scheduleRenewal(const QUuid& threadID, const QUuid& sessionID);
    void cancelRenewal(const QUuid& threadID);
    void releaseLater(const QUuid& sessionID);
    QDateTime now() const;
    qsizetype totalItemCount() const;
    // The data folder given, else this flavour's; empty when there is none.
    QString dataBaseFolder() const;
    // The engine profile of the thread's tool; none for an unknown thread or a tool without one.
    std::optional<ChatEngineProfile> engineProfileOf(const QUuid& threadID) const;
    // Changes the stored thread in place and publishes it; false for an unknown id.
    bool updateThread(const QUuid& threadID, const std::function<void(ChatThread&)>& change);

    QList<ChatThread> m_threads;
    std::map<QUuid, std::unique_ptr<ChatThreadStream>> m_threadStreams;
    bool m_isHydrated = true;
    bool m_pendingSaveWhileHydrating = false;
    std::map<QUuid, std::unique_ptr<TurnState>> m_turns;
    std::map<QUuid, std::unique_ptr<ReflectionState>> m_reflections;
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
    std::optional<QDateTime> m_unsavedSince; // the oldest change no save has taken yet
    uint64_t m_nextTicket = 0;
    std::shared_ptr<ChatTurnNeighbours> m_neighbours;
    QString m_dataFolder;
    QPointer<AgentMessageRouter> m_router;
    QPointer<RoutineStore> m_routines;
    DelayedWork m_scheduleRenewWork;
    QHash<QUuid, qsizetype> m_threadIndexByID;
    QHash<QUuid, ChatItemIndex> m_itemIndexByThreadID;
    DelayedWork m_scheduleDeltaWork;
    std::function<bool(const QUuid&)> m_holdsComposerDraft;
    std::function<void(const QUuid&)> m_removeComposerDraft;
    std::shared_ptr<ArchivedChatStore> m_archive;
    Clock m_now;
    ChatItemIDSource m_newItemID;
    QPointer<AgentMindStore> m_minds;
    TurnCompletedTracker m_trackTurnCompleted;
    ReflectionStarter m_startReflection;
    PerfToken m_loadToken;
};

} // namespace qv
