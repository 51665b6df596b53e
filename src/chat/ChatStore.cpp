/*
 * Keeps the chat threads in memory, runs their turns and writes them back to disk. A turn starts
 * in sendTurn, which records the user's message and then either launches an engine directly or,
 * for an agent, first reads its mind and leases a gateway session. Engine events come back through
 * receiveEngineEvents, where text waits briefly in a queue, and applyEvent folds them into the
 * transcript, closes the turn and asks for a save. m_threads goes with two index tables that must
 * match it, and m_turns holds what belongs to a running turn. Late callbacks hold a weak pointer,
 * and most also check a ticket, session or preparation, so that work from an older turn is
 * dropped.
 */
#include "ChatStore.h"

#include "agents/profiles/AgentProfile.h"

#include "app/store/JSONEncoder.h"
#include "app/store/JSONStoreFile.h"
#include "agents/mind/AgentMindStore.h"
#include "base/GraphemeText.h"
#include "chat/ArchivedChatStore.h"
#include "chat/ChatEngine.h"
#include "chat/ChatSQLiteArchive.h"
#include "chat/ChatStoreTurnState.h"
#include "chat/ChatThreadStream.h"
#include "chat/ChatTurnEngine.h"
#include "chat/ChatTurnRequest.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatTurnNeighbours.h"
#include "chat/LearnedNote.h"
#include "chat/LocalFileManager.h"
#include "chat/LocalFilePath.h"
#include "plugins/Plugin.h"
#include "plugins/PluginGatewayLeasing.h"
#include "telemetry/Perf.h"
#include "telemetry/log/PerfCategory.h"
#include "telemetry/analytics/Analytics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace qv {

namespace {

using namespace std::chrono_literals;

bool isDelta(const ChatEngineEvent& event) { return std::holds_alternative<ChatEngineEvents::Delta>(event); }

// The sort is stable, so threads with the same updatedAt stay in the order they have in m_threads
// and a list doesn't shuffle between two calls.
QList<ChatThread> sortedNewestFirst(QList<ChatThread> threads)
{
    std::stable_sort(threads.begin(), threads.end(),
                     [](const ChatThread& a, const ChatThread& b) { return a.updatedAt() > b.updatedAt(); });
    return threads;
}

// Runs `work` on the main thread, from any thread.
template <class Work>
void onMainThread(Work work)
{
    // The queued connection defers the work to a later pass of the event loop even when the caller
    // is already on the main thread. It therefore never runs inside the caller, and it doesn't run
    // at all once the loop has ended.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

// Every dependency can be injected, and what is left out gets a working default. Whether an SQLite
// archive was given decides how threads arrive: without one they are read before the constructor
// returns, with one they come later through hydrate.
ChatStore::ChatStore(const QUrl& fileURL, Options options, QObject* parent)
    : QObject(parent),
      m_engineFactory(options.engineFactory ? std::move(options.engineFactory)
                                            : EngineFactory([](CodingAgent agent) -> std::unique_ptr<ChatTurnEngine> {
                                                  return std::make_unique<ChatEngine>(agent);
                                              })),
      m_fileURL(fileURL),
      m_sqliteArchive(std::move(options.sqliteArchive)),
      m_gateway(std::move(options.gateway)),
      m_neighbours(std::move(options.neighbours)),
      m_dataFolder(std::move(options.dataFolder)),
      m_router(options.router),
      m_routines(options.routines),
      m_now(options.now ? std::move(options.now) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_newItemID(options.newItemID ? std::move(options.newItemID) : ChatItemIDSource(&QUuid::createUuid)),
      m_minds(options.minds),
      m_trackTurnCompleted(std::move(options.trackTurnCompleted)),
      m_startReflection(std::move(options.startReflection))
{
    // By default the archived chats live beside the chats file: for /data/chats.json the folder is
    // /data, with the archive's own file name added to it.
    m_archive = options.archive ? std::move(options.archive)
                                : std::make_shared<ArchivedChatStore>(QUrl::fromLocalFile(
                                      QFileInfo(fileURL.toLocalFile()).absoluteDir().filePath(ArchivedChatStore::kFileName)));
    connect(m_archive.get(), &ArchivedChatStore::lastPersistenceErrorChanged, this,
            &ChatStore::archivePersistenceErrorChanged);
    // Problems of the archived chats and of the live ones both end in persistenceNoticeChanged, so
    // whoever shows the notice needs only that one signal.
    connect(this, &ChatStore::archivePersistenceErrorChanged, this, &ChatStore::persistenceNoticeChanged);
    connect(this, &ChatStore::lastPersistenceErrorChanged, this, &ChatStore::persistenceNoticeChanged);
    m_holdsComposerDraft = std::move(options.holdsComposerDraft);
    m_removeComposerDraft = std::move(options.removeComposerDraft);
    m_scheduleSaveWork = options.scheduleSaveWork ? std::move(options.scheduleSaveWork) : timerWork();
    m_scheduleDeltaWork = options.scheduleDeltaWork ? std::move(options.scheduleDeltaWork) : timerWork();
    m_scheduleRenewWork = options.scheduleRenewWork ? std::move(options.scheduleRenewWork) : timerWork();
    m_loadToken = Perf::begin(PerfSignpostID::storeLoad);
    if (!m_sqliteArchive) {
        loadJSON();
        return;
    }
    // Set before the load is asked for. While it is false, saveNow must not run an ordinary save,
    // because the stored threads are not in m_threads yet and would look deleted.
    m_isHydrated = false;
    // The archive calls back on its own queue; only the hop to the main thread touches the
    // store, and a store released by then drops the load.
    const QPointer<ChatStore> weak(this);
    m_sqliteArchive->load([weak](ChatThreadArchive::Load load) {
        onMainThread([weak, load = std::move(load)]() mutable {
            if (weak)
                weak->hydrate(std::move(load));
        });
    });
}

// A gateway call still waiting for the user would otherwise hang until its session closes.
ChatStore::~ChatStore()
{
    for (const auto& [id, turn] : m_turns) {
        for (const GatewayApprovalWaiter& waiter : std::exchange(turn->waiters, {})) {
            if (waiter.resume)
                waiter.resume(ToolApprovalDecision::deny);
        }
    }
}

// ---- Turn state

ChatStore::TurnState& ChatStore::turnFor(const QUuid& threadID) { return perThreadState(m_turns, threadID); }

// Returns null when the thread has no turn state, which is normal between turns. applyEvent takes
// the state out when a turn ends, so look it up again after any call that may apply events instead
// of keeping the pointer.
ChatStore::TurnState* ChatStore::findTurn(const QUuid& threadID) { return findPerThreadState(m_turns, threadID); }

const ChatStore::TurnState* ChatStore::findTurn(const QUuid& threadID) const
{
    return findPerThreadState(m_turns, threadID);
}

// Gives up whatever turn state the thread has and does nothing if there is none. `decision` is the
// answer given to gateway calls that still wait for the user.
void ChatStore::endTurn(const QUuid& threadID, ToolApprovalDecision decision)
{
    // Taken out first: a resumed call or a cancelled wait may come back into the store.
    retireTurn(threadID, takeTurn(threadID), decision);
}

// Once the state is out, launchEngine's check finds no matching run, so later events of that
// engine run are dropped. A turnFor after this starts with a fresh state.
std::unique_ptr<ChatStore::TurnState> ChatStore::takeTurn(const QUuid& threadID)
{
    auto node = m_turns.extract(threadID);
    return node ? std::move(node.mapped()) : nullptr;
}

// Lets go of everything a turn held. The state must already be out of m_turns, so that receivers
// of the signals below and resumed calls see the turn as gone. Deltas still queued in it are
// dropped, so a caller that wants the text has to flush first.
void ChatStore::retireTurn(const QUuid& threadID, std::unique_ptr<TurnState> turn, ToolApprovalDecision decision)
{
    if (!turn)
        return;
    // A mind read or a lease still under way shares this object and finds the flag in
    // isCurrentPreparation when it comes back.
    if (turn->preparation)
        turn->preparation->cancelled = true;
    if (turn->deltaFlush && turn->deltaFlush->cancel)
        turn->deltaFlush->cancel();
    if (turn->cancelRenewal)
        turn->cancelRenewal();
    if (turn->perf)
        Perf::end(*turn->perf);
    // The reflection that follows a turn works with the profile the turn was sent with, so it is
    // handed over before the state goes away.
    if (turn->profile)
        reflectionFor(threadID).profile = turn->profile;
    for (const GatewayApprovalWaiter& waiter : std::as_const(turn->waiters)) {
        if (waiter.resume)
            waiter.resume(decision);
    }
    if (turn->gatewaySession)
        releaseLater(*turn->gatewaySession);
    // applyEvent has already emptied the cards of a turn that ended normally and announces that
    // itself; this covers a turn given up with cards still open.
    if (!turn->approvals.isEmpty())
        emit pendingApprovalsChanged();
    if (turn->startedAt)
        emit turnStartedAtChanged();
}

QHash<QUuid, QDateTime> ChatStore::turnStartedAt() const
{
    QHash<QUuid, QDateTime> started;
    for (const auto& [id, turn] : m_turns) {
        if (turn->startedAt)
            started.insert(id, *turn->startedAt);
    }
    return started;
}

std::optional<QDateTime> ChatStore::turnStartedAt(const QUuid& threadID) const
{
    const TurnState* turn = findTurn(threadID);
    return turn ? turn->startedAt : std::nullopt;
}

QHash<QUuid, QList<PendingToolApproval>> ChatStore::pendingApprovals() const
{
    QHash<QUuid, QList<PendingToolApproval>> pending;
    for (const auto& [id, turn] : m_turns) {
        if (!turn->approvals.isEmpty())
            pending.insert(id, turn->approvals);
    }
    return pending;
}

QList<PendingToolApproval> ChatStore::pendingApprovals(const QUuid& threadID) const
{
    const TurnState* turn = findTurn(threadID);
    return turn ? turn->approvals : QList<PendingToolApproval>();
}

// Builds the default scheduler: each wait is a single-shot timer owned by the store, so no wait
// outlives it. The function it returns cancels the wait.
ChatStore::DelayedWork ChatStore::timerWork()
{
    return [this](std::chrono::milliseconds delay, std::function<void()> work) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [timer, work = std::move(work)] {
            // Deletion is left to the event loop because the timer is still emitting its signal
            // and owns the closure that is running.
            timer->deleteLater();
            work();
        });
        timer->start(delay);
        const QPointer<QTimer> held(timer);
        // The guarded pointer makes a cancel after the timer has fired and been deleted harmless.
        // Cancelling only asks for the deletion, so the flush and save callbacks also check their
        // own ticket.
        return std::function<void()>([held] {
            if (held)
                held->deleteLater();
        });
    };
}

// Opens the store on chats.sqlite3 and passes the chats.json path to the archive as the legacy
// file. The data folder and archive set here replace those in `options`. The store doesn't read
// the JSON file itself in this setup, but its folder still places the archived chats.
std::unique_ptr<ChatStore> ChatStore::makeDefault(const QString& dataFolder, Options options)
{
    const QDir folder(dataFolder);
    const QString legacy = folder.filePath(QStringLiteral("chats.json"));
    options.dataFolder = dataFolder;
    options.sqliteArchive = std::make_shared<ChatSQLiteArchive>(folder.filePath(QStringLiteral("chats.sqlite3")), legacy);
    return std::make_unique<ChatStore>(QUrl::fromLocalFile(legacy), std::move(options));
}

// Reports only whether the turn succeeded and how long it took; the thread's id is ignored. A turn
// with no start time is not reported, since it has no duration. A start at 12:00:00.000 and a
// present time of 12:00:02.500 give 2500.
ChatStore::TurnCompletedTracker ChatStore::analyticsTurnTracker(Clock now)
{
    if (!now)
        now = [] { return QDateTime::currentDateTimeUtc(); };
    return [now = std::move(now)](const QUuid&, bool success, std::optional<QDateTime> startedAt) {
        if (!startedAt)
            return;
        Analytics::capture(AnalyticsEvent::chatTurnCompleted,
                           {{QStringLiteral("ok"), AnalyticsValue::boolean(success)},
                            {QStringLiteral("duration_ms"), AnalyticsValue::integer(startedAt->msecsTo(now()))}});
    };
}

QDateTime ChatStore::now() const { return m_now(); }

qsizetype ChatStore::totalItemCount() const
{
    qsizetype items = 0;
    for (const ChatThread& thread : m_threads)
        items += thread.items().size();
    return items;
}

// Both load paths go through here. No engine survives a restart, so a thread stored in the middle
// of a turn has to be settled before anything asks whether it is active.
QList<ChatThread> ChatStore::normalizeLoadedThreads(QList<ChatThread> threads)
{
    for (ChatThread& thread : threads)
        thread = ChatThread::settledAfterRestart(ChatThread::normalizeToEngineProfile(std::move(thread)));
    return threads;
}

// Runs inside the constructor. A problem and loaded threads can come together: the problem is kept
// for the notice while the elements that could be read are still used.
void ChatStore::loadJSON()
{
    const JSONStoreFile file{m_fileURL, QStringLiteral("chats")};
    JSONStoreLoad<ChatThread> load = file.loadArray<ChatThread>();
    setLastPersistenceError(load.problem);
    m_threads = normalizeLoadedThreads(std::move(load.elements));
    reindex();
    emit threadsChanged();
    Perf::end(m_loadToken, {{"name", QStringLiteral("chats")},
                            {"bytes", load.bytes},
                            {"count", m_threads.size()},
                            {"skipped", load.skipped},
                            {"outcome", rawValue(load.outcome)},
                            {"items", totalItemCount()}});
}

// Merges the stored threads with those made while the file was being read. A thread already in
// memory wins over the stored one with the same id, because it may hold newer items.
void ChatStore::hydrate(ChatThreadArchive::Load load)
{
    QSet<QUuid> made;
    for (const ChatThread& thread : std::as_const(m_threads))
        made.insert(thread.id());
    QList<ChatThread> merged;
    merged.reserve(load.threads.size() + m_threads.size());
    for (ChatThread& thread : normalizeLoadedThreads(std::move(load.threads))) {
        if (!made.contains(thread.id()))
            merged.append(std::move(thread));
    }
    // Stored threads come first. With A and B in the file and a newer B and a C in memory, the
    // result is A, newer B, C.
    merged.append(m_threads);
    m_threads = std::move(merged);
    reindex();
    emit threadsChanged();
    // An error set while the load was running is kept rather than replaced by the outcome of the
    // load.
    if (!m_lastPersistenceError)
        setLastPersistenceError(load.problem);
    // Has to come before the deferred save: with the flag still false, saveNow would only note the
    // request again and write nothing.
    m_isHydrated = true;
    emit isHydratedChanged();
    if (m_pendingSaveWhileHydrating) {
        m_pendingSaveWhileHydrating = false;
        saveNow(false);
    }
    Perf::end(m_loadToken, {{"name", QStringLiteral("chats")},
                            {"bytes", load.bytes},
                            {"count", m_threads.size()},
                            {"skipped", load.skipped},
                            {"outcome", load.problem ? QStringLiteral("degraded") : QStringLiteral("loaded")},
                            {"items", totalItemCount()}});
}

// An unchanged text sends no signal, so a save that keeps failing in the same way is announced
// once.
void ChatStore::setLastPersistenceError(std::optional<QString> text)
{
    if (m_lastPersistenceError == text)
        return;
    m_lastPersistenceError = std::move(text);
    emit lastPersistenceErrorChanged();
}

// Rebuilds both tables from m_threads and must follow any change to the order or number of
// threads. It walks every item of every thread, so applyEvent updates its single entry instead.
// Should two threads share an id, the later one is found.
void ChatStore::reindex()
{
    // clear() would drop the tables' storage; erasing keeps it for the rebuild.
    m_threadIndexByID.removeIf([](const auto&) { return true; });
    m_itemIndexByThreadID.removeIf([](const auto&) { return true; });
    for (qsizetype i = 0; i < m_threads.size(); ++i) {
        m_threadIndexByID.insert(m_threads[i].id(), i);
        m_itemIndexByThreadID.insert(m_threads[i].id(), makeItemIndex(m_threads[i].items()));
    }
}

// A position out of range is pulled to the nearest end: in a list of 3, -1 inserts at the front
// and 99 at the end. All positions after the new thread shift, hence the full reindex.
void ChatStore::insertThread(ChatThread thread, qsizetype position)
{
    m_threads.insert(std::clamp<qsizetype>(position, 0, m_threads.size()), std::move(thread));
    reindex();
    emit threadsChanged();
}

// The pointer leads into m_threads and holds only until the list changes. Copy the thread if
// anything in between may emit a signal or apply events.
const ChatThread* ChatStore::threadWithID(const QUuid& id) const
{
    const auto found = m_threadIndexByID.constFind(id);
    if (found == m_threadIndexByID.cend() || found.value() < 0 || found.value() >= m_threads.size())
        return nullptr;
    return &m_threads[found.value()];
}

QList<ChatThread> ChatStore::threadsForProfile(const QUuid& profileID) const
{
    QList<ChatThread> out;
    for (const ChatThread& thread : m_threads) {
        if (thread.profileID() == profileID)
            out.append(thread);
    }
    return sortedNewestFirst(std::move(out));
}

QList<ChatThread> ChatStore::generalThreads() const
{
    QList<ChatThread> out;
    for (const ChatThread& thread : m_threads) {
        if (thread.isGeneralChat())
            out.append(thread);
    }
    return sortedNewestFirst(std::move(out));
}

int ChatStore::activeThreadCount() const
{
    return int(std::count_if(m_threads.cbegin(), m_threads.cend(), [](const ChatThread& t) { return t.isActive(); }));
}

int ChatStore::activeThreadCountForProfile(const QUuid& profileID) const
{
    return int(std::count_if(m_threads.cbegin(), m_threads.cend(),
                             [&](const ChatThread& t) { return t.isActive() && t.profileID() == profileID; }));
}

bool ChatStore::isTurnActive(const QUuid& threadID) const
{
    const ChatThread* thread = threadWithID(threadID);
    return thread && thread->isActive();
}

// Creates the stream on first request. It is held by pointer, so its address stays the same while
// other threads get theirs, and the store remains its owner.
ChatThreadStream* ChatStore::threadStream(const QUuid& threadID)
{
    std::unique_ptr<ChatThreadStream>& stream = m_threadStreams[threadID];
    if (!stream)
        stream = std::make_unique<ChatThreadStream>();
    return stream.get();
}

// ---- Turns

ChatTurnEngine& ChatStore::engineFor(const QUuid& threadID, CodingAgent agent)
{
    // A thread keeps its engine from turn to turn as long as the agent is the same. A change of
    // agent destroys the old engine, so a reference from an earlier call must not be kept across
    // turns.
    std::unique_ptr<ChatTurnEngine>& engine = m_engines[threadID];
    if (!engine || engine->agent() != agent)
        engine = m_engineFactory(agent);
    return *engine;
}

// Starts the engine with a callback tied to this one run. If run 7 is followed by run 8 on the
// same thread, whatever run 7 still sends finds engineRun at 8 and is ignored.
Expected<Ok, ChatEngineError> ChatStore::launchEngine(ChatTurnEngine& engine, const ChatTurnRequest& request,
                                                      const QUuid& threadID)
{
    const QPointer<ChatStore> weak(this);
    const uint64_t run = ++m_nextTicket;
    // Stored before the engine starts, so that events delivered during the start are already
    // accepted.
    turnFor(threadID).engineRun = run;
    auto current = [weak, threadID, run] {
        const TurnState* turn = weak ? weak->findTurn(threadID) : nullptr;
        return turn && turn->engineRun == run;
    };
    // An engine that can batch gets each batch applied in one pass. From any other engine each
    // event arrives as a batch of one.
    if (auto* batched = dynamic_cast<BatchedChatTurnEngine*>(&engine)) {
        return batched->startBatched(request, [weak, threadID, current](const ChatEngineEventBatch& batch) {
            if (current())
                weak->receiveEngineEvents(batch, threadID);
        });
    }
    return engine.start(request, [weak, threadID, current](const ChatEngineEvent& event) {
        if (current())
            weak->receiveEngineEvents({event}, threadID);
    });
}

// Starts an engine without adding a message or leasing a gateway session. The thread is marked
// running only after the start worked, so a failed one leaves its status and start time alone.
Expected<Ok, ChatEngineError> ChatStore::startTurnEngine(const QUuid& threadID, const ChatTurnRequest& request)
{
    const ChatThread* thread = threadWithID(threadID);
    if (!thread)
        return unexpected(ChatEngineError::spawn(QStringLiteral("This chat is no longer here.")));
    ChatTurnEngine& engine = engineFor(threadID, thread->provider());
    turnFor(threadID).stoppedByUser = false;
    Expected<Ok, ChatEngineError> started = launchEngine(engine, request, threadID);
    if (!started)
        return started;
    // Looked up afresh, because the launch may already have delivered events and the earlier
    // thread pointer may no longer hold.
    const qsizetype at = m_threadIndexByID.value(threadID);
    m_threads[at].setStatus(ChatThreadStatus::running);
    TurnState& turn = turnFor(threadID);
    turn.startedAt = now();
    if (turn.perf)
        Perf::end(*turn.perf);
    turn.perf = Perf::begin(PerfSignpostID::chatTurn);
    emit turnStartedAtChanged();
    emit threadsChanged();
    threadStream(threadID)->advance();
    return started;
}

// Marks the turn as stopped first, so that the end that follows counts as cancelled and not
// failed. Calls waiting on the user are then answered, since an engine may be blocked on them, and
// the gateway session is given back.
void ChatStore::stopTurn(const QUuid& threadID)
{
    if (!isTurnActive(threadID))
        return;
    turnFor(threadID).stoppedByUser = true;
    resumeGatewayWaiters(threadID, ToolApprovalDecision::denyAndStop);
    releaseGatewaySession(threadID);
    const auto engine = m_engines.find(threadID);
    if (engine != m_engines.end() && engine->second->isRunning()) {
        // The engine reports the child's end, which closes the turn as stopped.
        engine->second->terminate(false);
        return;
    }
    // With no engine running, for instance while a lease is still awaited, nobody else would
    // report the end. Applying it here retires the turn and cancels its preparation, so a lease
    // that arrives later is handed back.
    flushThreadDeltas(threadID);
    applyEvent({ChatEngineEvents::Finished{false}}, threadID);
}

// The order matters: turns and waiting calls are settled first, then engines and reflections are
// ended, then the gateway gives back its sessions, and the save comes last so that it holds the
// final state.
void ChatStore::shutDown()
{
    QList<QUuid> active;
    for (const ChatThread& thread : std::as_const(m_threads)) {
        if (thread.isActive())
            active.append(thread.id());
    }
    for (const QUuid& id : std::as_const(active))
        stopTurn(id);
    // The turns stay as they are, cards included, and are saved so: the next start settles
    // them as interrupted. Only the calls waiting on the user are answered.
    QList<QUuid> waiting;
    // The ids are collected first because a resumed call may change m_turns. Stopping the active
    // turns already answered theirs; this finds calls held by threads that no longer count as
    // active.
    for (const auto& [id, turn] : m_turns) {
        if (!turn->waiters.isEmpty())
            waiting.append(id);
    }
    for (const QUuid& id : std::as_const(waiting))
        resumeGatewayWaiters(id, ToolApprovalDecision::denyAndStop);
    for (auto& entry : m_engines) {
        entry.second->terminate(true);
        entry.second->stop();
    }
    m_engines.clear();
    // Every session is given back at once below.
    for (auto& [id, reflection] : m_reflections) {
        if (reflection->task)
            reflection->task->cancelled = true;
        if (reflection->engine) {
            reflection->engine->terminate(true);
            reflection->engine->stop();
        }
    }
    m_reflections.clear();
    // At once: the gateway's owner may release it right after this, and a call posted for
    // later would reach a gateway that is gone.
    if (m_gateway)
        m_gateway->releaseAll();
    // Text still waiting for its flush has to reach the transcripts before they are written.
    flushQueuedDeltas();
    // Written synchronously, because a queued save reports back through the event loop, which may
    // not run again.
    saveNow(true);
}

// ---- Events

void ChatStore::receiveEngineEvents(const ChatEngineEventBatch& events, const QUuid& threadID)
{
    // Batches of pure text go to the delay queue. Any other batch first flushes that queue, so the
    // transcript keeps the engine's order: with "Hel" queued, a batch of "lo" and the turn's end
    // applies "Hel" first and then both events together.
    if (events.isEmpty())
        return;
    if (std::all_of(events.cbegin(), events.cend(), isDelta)) {
        for (const ChatEngineEvent& event : events)
            applyEngineEvent(event, threadID);
        return;
    }
    flushThreadDeltas(threadID);
    applyEvent(events, threadID);
}

// Queues text and applies everything else at once, after the text that came before it.
void ChatStore::applyEngineEvent(const ChatEngineEvent& event, const QUuid& threadID)
{
    if (!isDelta(event)) {
        flushThreadDeltas(threadID);
        applyEvent({event}, threadID);
        return;
    }
    const qint64 bytes = GraphemeText::utf8Length(std::get<ChatEngineEvents::Delta>(event).text);
    // The queue is flushed before the new delta joins. With a limit of 100 bytes, 90 queued and 20
    // arriving, the 90 are applied and the queue then holds 20. A single delta above the limit is
    // still queued, alone.
    if (turnFor(threadID).queuedDeltaBytes + bytes > kDeltaFlushBytes)
        flushThreadDeltas(threadID);
    // Fetched after the flush, since applying events emits signals whose receivers may have ended
    // the turn.
    TurnState& turn = turnFor(threadID);
    turn.queuedDeltas.append(event);
    turn.queuedDeltaBytes += bytes;
    scheduleDeltaFlush(threadID);
}

// One flush per thread at a time, 1/60 s after the first delta that found none pending;
// later deltas ride along rather than postpone it. A flush that fires after its queue was
// applied some other way finds another ticket, or none, and does nothing.
void ChatStore::scheduleDeltaFlush(const QUuid& threadID)
{
    if (turnFor(threadID).deltaFlush)
        return;
    const uint64_t ticket = ++m_nextTicket;
    // Recorded before the wait is requested, so that a wait which runs at once finds its flush
    // pending.
    turnFor(threadID).deltaFlush = DeltaFlush{ticket, {}};
    const QPointer<ChatStore> weak(this);
    const auto pendingFlush = [weak, threadID, ticket]() -> DeltaFlush* {
        TurnState* turn = weak ? weak->findTurn(threadID) : nullptr;
        return turn && turn->deltaFlush && turn->deltaFlush->ticket == ticket ? &*turn->deltaFlush : nullptr;
    };
    std::function<void()> cancel = m_scheduleDeltaWork(kDeltaFlushDelay, [weak, threadID, pendingFlush] {
        if (pendingFlush())
            weak->flushThreadDeltas(threadID);
    });
    // The wait may have run at once (a test's timer can); only a flush still pending keeps it.
    if (DeltaFlush* pending = pendingFlush())
        pending->cancel = std::move(cancel);
}

// Empties the thread's queue and calls off its flush, then either applies the text or drops it. It
// is fine to call this with nothing queued.
void ChatStore::applyDeltaQueue(const QUuid& threadID, bool apply)
{
    TurnState* turn = findTurn(threadID);
    if (!turn)
        return;
    if (const std::optional<DeltaFlush> flush = std::exchange(turn->deltaFlush, std::nullopt); flush && flush->cancel)
        flush->cancel();
    turn->queuedDeltaBytes = 0;
    // The queue is emptied before it is applied: receivers of the resulting signals may flush
    // again and would otherwise add the same text twice.
    const ChatEngineEventBatch queued = std::exchange(turn->queuedDeltas, {});
    if (apply && !queued.isEmpty())
        applyEvent(queued, threadID);
}

void ChatStore::flushThreadDeltas(const QUuid& threadID) { applyDeltaQueue(threadID, true); }

void ChatStore::discardThreadDeltas(const QUuid& threadID) { applyDeltaQueue(threadID, false); }

// The ids are gathered first because applying events may add or remove entries of m_turns.
void ChatStore::flushQueuedDeltas()
{
    QList<QUuid> queued;
    for (const auto& [id, turn] : m_turns) {
        if (!turn->queuedDeltas.isEmpty())
            queued.append(id);
    }
    for (const QUuid& id : std::as_const(queued))
        flushThreadDeltas(id);
}

// All engine events change a thread here. The thread and its item index are moved out, each event
// is reduced into them, and both are written back before any signal goes out. Until then m_threads
// holds an emptied thread, so resumed calls, run events and signals are kept for the end. A batch
// for an unknown thread is dropped.
void ChatStore::applyEvent(const ChatEngineEventBatch& events, const QUuid& threadID)
{
    if (events.isEmpty())
        return;
    const auto position = m_threadIndexByID.constFind(threadID);
    if (position == m_threadIndexByID.cend() || position.value() < 0 || position.value() >= m_threads.size())
        return;
    const qsizetype at = position.value();
    const bool textOnly = std::all_of(events.cbegin(), events.cend(), isDelta);
    const PerfToken token = Perf::begin(PerfSignpostID::chatApply);
    Perf::count(PerfCounter::chatEvents, events.size());
    const bool counting = Perf::level() > 0;

    // Taken out of the list, so the batch edits the only copy of its transcript.
    ChatThread thread = std::move(m_threads[at]);
    // The index is moved out along with the thread and replaced after the loop; it is rebuilt from
    // the items if the table has none.
    auto cachedIndex = m_itemIndexByThreadID.find(threadID);
    ChatItemIndex index = cachedIndex != m_itemIndexByThreadID.end() ? std::move(cachedIndex.value())
                                                                      : makeItemIndex(thread.items());
    const std::optional<QUuid> profileID = thread.profileID();
    std::optional<FinishedTurn> finished;
    std::vector<std::unique_ptr<TurnState>> ended;
    bool approvalsChanged = false;
    QList<AgentRunEvent> runEvents;
    // Run events belong to an agent's turn that was given a run.
    auto collectRunEvent = [&](AgentRunEventKind kind) {
        const TurnState* turn = findTurn(threadID);
        if (profileID && turn && turn->runID)
            runEvents.append(runEvent(thread, *turn->runID, std::move(kind)));
    };
    for (const ChatEngineEvent& event : events) {
        const QDateTime time = now();
        if (const auto* delta = std::get_if<ChatEngineEvents::Delta>(&event)) {
            if (counting)
                Perf::count(PerfCounter::chatDeltaChars, GraphemeText::utf8Length(delta->text));
        } else if (const auto* upsert = std::get_if<ChatEngineEvents::Upsert>(&event)) {
            // The note lands before the tool item that prompted it.
            if (upsert->item.kind == ChatItem::Kind::tool && profileID) {
                if (const std::optional<AgentMindChange> change = detectSkillUse(upsert->item, *profileID))
                    appendIndexedItem(learnedNoteItem(*change, index, m_newItemID, time), index, thread);
            }
        } else if (const auto* opened = std::get_if<ChatEngineEvents::ApprovalOpened>(&event)) {
            // An id asked again keeps its place in the queue.
            QList<PendingToolApproval>& queue = turnFor(threadID).approvals;
            const auto same = std::find_if(queue.begin(), queue.end(), [&](const PendingToolApproval& a) {
                return a.id == opened->approval.id;
            });
            if (same != queue.end())
                *same = opened->approval;
            else
                queue.append(opened->approval);
            approvalsChanged = true;
            const QString& tool = opened->approval.toolName;
            // These two tools put a question to the user. An approval for any other tool is
            // reported as a request for permission.
            const bool question = tool == QLatin1String("AskUserQuestion") || tool == QLatin1String("request-user-input");
            collectRunEvent(AgentRunEventKind::needsInput(
                {question ? AgentInputRequestKind::question : AgentInputRequestKind::toolApproval}));
        } else if (const auto* resolved = std::get_if<ChatEngineEvents::ApprovalResolved>(&event)) {
            if (TurnState* turn = findTurn(threadID)) {
                if (turn->approvals.removeIf([&](const PendingToolApproval& a) { return a.id == resolved->approvalID; }) > 0)
                    approvalsChanged = true;
            }
            collectRunEvent(AgentRunEventKind::inputResolved());
        } else if (const auto* learned = std::get_if<ChatEngineEvents::Learned>(&event)) {
            appendIndexedItem(learnedNoteItem(learned->change, index, m_newItemID, time), index, thread);
            if (learned->change.kind == AgentMindChange::Kind::skillUsed && profileID && m_minds)
                m_minds->loadMind(*profileID);
        }
        // Looked up for every event, because an end earlier in the same batch has already taken
        // the state out.
        TurnState* state = findTurn(threadID);
        const bool stopped = state && state->stoppedByUser;
        // The flag works once: only the turn's end uses it up. It holds back just the run event
        // that reports the outcome, while cleanup, tracking and saving go ahead.
        const bool suppressed = std::holds_alternative<ChatEngineEvents::Finished>(event) && state
                                && std::exchange(state->suppressCompletion, false);
        // The status has to be read before the reducer changes it. With two cards open and one
        // answered, the thread goes from waiting to running with a card left, and it is put back
        // to waiting below. The same value shows whether a finishing turn had already failed.
        const ChatThreadStatus before = thread.status();
        const bool finishing = reduceEngineEvent(thread, index, event, stopped, time, m_newItemID);
        // One answered card of several: the turn still waits for the others.
        if (std::holds_alternative<ChatEngineEvents::ApprovalResolved>(event) && before == ChatThreadStatus::waiting
            && thread.status() == ChatThreadStatus::running && state && !state->approvals.isEmpty())
            thread.setStatus(ChatThreadStatus::waiting);
        if (finishing) {
            const bool ok = std::get<ChatEngineEvents::Finished>(event).ok;
            FinishedTurn turn;
            turn.ok = ok;
            // An engine may finish with ok after the thread went into error; that turn still
            // counts as a failure.
            turn.success = ok && !stopped && before != ChatThreadStatus::error;
            turn.startedAt = state ? state->startedAt : std::nullopt;
            turn.profileID = profileID;
            if (state) {
                state->stoppedByUser = false;
                // The exchange stands on the left so that it always runs. With the operands
                // swapped, an earlier change would short-circuit it and leave the cards in place.
                approvalsChanged = !std::exchange(state->approvals, {}).isEmpty() || approvalsChanged;
            }
            if (!suppressed) {
                // A stop outranks everything else: a stopped turn that ends with ok false, or in
                // error, is reported as cancelled.
                const AgentRunOutcome outcome = stopped ? AgentRunOutcome::cancelled
                                                : (before == ChatThreadStatus::error || !ok) ? AgentRunOutcome::failed
                                                                                               : AgentRunOutcome::completed;
                // Collected while the turn state is still in the store, because the event takes
                // its run id and agent name from there.
                collectRunEvent(AgentRunEventKind::settled(outcome));
            }
            // Out of the store now, so that what the batch still holds after the end belongs
            // to the thread afresh; given up once the thread is written back.
            if (state)
                ended.push_back(takeTurn(threadID));
            // Should a batch bring two ends, the later one is used for the bookkeeping, while
            // `ended` keeps every state that was taken out.
            finished = turn;
        }
    }
    thread.setUpdatedAt(now());
    const qsizetype items = thread.items().size();
    m_threads[at] = std::move(thread);
    m_itemIndexByThreadID.insert(threadID, std::move(index));
    // A batch of text alone moves only the thread's stream. Announcing the whole list for every
    // flush would make all its listeners refresh while an answer streams in.
    if (!textOnly)
        emit threadsChanged();
    if (approvalsChanged)
        emit pendingApprovalsChanged();
    threadStream(threadID)->advance();
    // After the write-back: a resumed waiter or a receiver of run events may call back into
    // the store.
    if (finished)
        finishTurnBookkeeping(threadID, *finished, m_threads[at], std::move(ended));
    // Sent after the finished turn has been cleaned up, so a receiver that starts the next turn
    // doesn't meet leftovers of this one.
    for (const AgentRunEvent& event : std::as_const(runEvents))
        m_agentRunEvents.send(event);
    // The end of a turn is saved at once; changes during a turn share a delayed save.
    if (finished)
        saveNow(false);
    else
        scheduleSave();
    Perf::end(token, {{"items", items}});
}

// Takes the thread as an argument because applyEvent calls this while the store's own copy is
// moved out. An agent without a recorded name appears as "Agent".
AgentRunEvent ChatStore::runEvent(const ChatThread& thread, const QUuid& runID, AgentRunEventKind kind) const
{
    AgentRunEvent event;
    event.runID = runID;
    event.target = {AgentRunSource::agentChat, thread.id()};
    event.profileID = thread.profileID();
    event.routineID = thread.routineID();
    const TurnState* turn = findTurn(thread.id());
    event.agentName = turn && turn->agentName ? *turn->agentName : QStringLiteral("Agent");
    event.occurredAt = now();
    event.kind = std::move(kind);
    return event;
}

// Runs after the thread is written back, in an order that counts: measuring and tracking, then
// retiring the turn, then the agent's mind and reflection. The last two apply only to threads that
// belong to an agent.
void ChatStore::finishTurnBookkeeping(const QUuid& threadID, const FinishedTurn& finished, const ChatThread& thread,
                                      std::vector<std::unique_ptr<TurnState>> ended)
{
    // Read before anything below can call back into the store and move the thread.
    if (!ended.empty() && ended.back()->perf) {
        // Taken out of the state so that retireTurn doesn't end the same measurement a second
        // time.
        const PerfToken token = *std::exchange(ended.back()->perf, std::nullopt);
        Perf::end(token, {{"ok", finished.ok}, {"provider", thread.provider().rawValue()}, {"items", thread.items().size()}});
    }
    if (m_trackTurnCompleted)
        m_trackTurnCompleted(threadID, finished.success, finished.startedAt);
    // Must come before the reflection starts, since retiring hands over the profile the turn ran
    // with. Calls still waiting are denied: the turn that asked is over.
    for (std::unique_ptr<TurnState>& turn : ended)
        retireTurn(threadID, std::move(turn), ToolApprovalDecision::deny);
    if (!finished.profileID)
        return;
    if (m_minds)
        m_minds->loadMind(*finished.profileID);
    if (m_startReflection)
        m_startReflection(threadID, *finished.profileID, finished.ok);
    else
        startReflection(threadID, *finished.profileID, finished.ok);
}

// Without a run id applyEvent collects no run events, so this has to be called before the turn's
// events arrive.
void ChatStore::recordTurnRun(const QUuid& threadID, const QUuid& runID, std::optional<QString> agentName)
{
    TurnState& turn = turnFor(threadID);
    turn.runID = runID;
    turn.agentName = std::move(agentName);
}

// Holds until the turn's next end uses it up, or until its state is given up.
void ChatStore::suppressCompletion(const QUuid& threadID) { turnFor(threadID).suppressCompletion = true; }

// Queued text is applied first, so that the note stands after what the agent had already written.
void ChatStore::deliverLearnedChange(const AgentMindChange& change, const QUuid& threadID)
{
    flushThreadDeltas(threadID);
    applyEvent({ChatEngineEvents::Learned{change}}, threadID);
}

// ---- Learned notes

std::optional<LearnedSkill> ChatStore::findUsedSkill(const QUuid& agentID, QStringView text) const
{
    if (!m_minds)
        return std::nullopt;
    const auto mind = m_minds->minds().constFind(agentID);
    if (mind == m_minds->minds().cend())
        return std::nullopt;
    return qv::findUsedSkill(mind->skills, text);
}

// Looks for one of the agent's known skills in what a tool item mentions. A hit is recorded in the
// agent's mind and returned as the change to show as a note.
std::optional<AgentMindChange> ChatStore::detectSkillUse(const ChatItem& item, const QUuid& agentID)
{
    if (!m_minds)
        return std::nullopt;
    const QString text = skillSearchText(item);
    // A cheap filter: without it, every tool call that has nothing to do with skills would miss
    // below and reload the mind.
    if (!text.contains(QLatin1String("/skills/")))
        return std::nullopt;
    std::optional<LearnedSkill> skill = findUsedSkill(agentID, text);
    if (!skill) {
        // A skill the agent wrote during this very turn is on disk before it is in the mind.
        m_minds->loadMind(agentID);
        skill = findUsedSkill(agentID, text);
    }
    if (!skill)
        return std::nullopt;
    m_minds->recordSkillUse(skill->id, std::nullopt, now(), agentID);
    return AgentMindChange{AgentMindChange::Kind::skillUsed, skill->name, QStringLiteral("read")};
}

// ---- Approvals and gateway sessions

void ChatStore::waitForGatewayApproval(const QUuid& threadID, const PendingToolApproval& approval, ApprovalResume resume)
{
    // A call that arrives after its turn ended has nobody to ask.
    if (!isTurnActive(threadID)) {
        if (resume)
            resume(ToolApprovalDecision::deny);
        return;
    }
    // The waiter is stored before the card appears, so that a decision made as soon as the card is
    // announced finds it. Card and waiter are matched by the approval's id.
    turnFor(threadID).waiters.append({approval.id, std::move(resume)});
    flushThreadDeltas(threadID);
    applyEvent({ChatEngineEvents::ApprovalOpened{approval}}, threadID);
}

// Answers the blocked calls but leaves their cards alone; those go away through events or with the
// turn.
void ChatStore::resumeGatewayWaiters(const QUuid& threadID, ToolApprovalDecision decision)
{
    // Taken out first: a resumed call may come back into the store.
    TurnState* turn = findTurn(threadID);
    if (!turn)
        return;
    const QList<GatewayApprovalWaiter> waiters = std::exchange(turn->waiters, {});
    for (const GatewayApprovalWaiter& waiter : waiters) {
        if (waiter.resume)
            waiter.resume(decision);
    }
}

void ChatStore::recordGatewaySession(const QUuid& threadID, const QUuid& sessionID)
{
    turnFor(threadID).gatewaySession = sessionID;
}

void ChatStore::releaseGatewaySession(const QUuid& threadID)
{
    TurnState* turn = findTurn(threadID);
    if (!turn || !turn->gatewaySession)
        return;
    // Cleared from the turn first, so that retiring it later doesn't give the same session back
    // twice.
    const QUuid sessionID = *std::exchange(turn->gatewaySession, std::nullopt);
    cancelRenewal(threadID);
    releaseLater(sessionID);
}

// The store does not wait for the gateway to let go of a session.
void ChatStore::releaseLater(const QUuid& sessionID)
{
    if (!m_gateway)
        return;
    // The posted call holds its own reference, so the gateway is still there when it runs even if
    // the store is not.
    const std::shared_ptr<PluginGatewayLeasing> gateway = m_gateway;
    onMainThread([gateway, sessionID] { gateway->release(sessionID); });
}

// Passes the user's answer to the gateway call behind a card and then removes the card. Only a
// card still on show counts, so a second click on the same one is ignored.
void ChatStore::resolveToolApproval(const QUuid& threadID, const QString& approvalID, ToolApprovalDecision decision)
{
    const QList<PendingToolApproval> shown = pendingApprovals(threadID);
    if (std::none_of(shown.cbegin(), shown.cend(), [&](const PendingToolApproval& a) { return a.id == approvalID; })) {
        qCInfo(Perf::logger(PerfCategory::chat)).noquote()
            << QStringLiteral("ignored a decision for approval %1, which no card of the chat shows")
                                             .arg(approvalID);
        return;
    }
    ApprovalResume resume;
    if (TurnState* turn = findTurn(threadID)) {
        QList<GatewayApprovalWaiter>& waiters = turn->waiters;
        const auto waiter = std::find_if(waiters.begin(), waiters.end(),
                                         [&](const GatewayApprovalWaiter& w) { return w.requestID == approvalID; });
        if (waiter != waiters.end()) {
            // Taken off the list before it is called, so a call that comes back into the store
            // can't be answered twice.
            resume = std::move(waiter->resume);
            waiters.erase(waiter);
        }
    }
    const bool answered = bool(resume);
    if (resume)
        resume(decision);
    flushThreadDeltas(threadID);
    applyEvent({ChatEngineEvents::ApprovalResolved{approvalID}}, threadID);
    // A card with no waiting gateway call has nobody to receive the answer, so the turn is stopped
    // whatever was decided.
    if (!answered || decision == ToolApprovalDecision::denyAndStop)
        stopTurn(threadID);
}

// Handles a session that ended on the gateway's side. One the store has already given back matches
// no turn and is ignored. The turn itself goes on, only without its plugins.
void ChatStore::gatewaySessionEnded(const QUuid& sessionID)
{
    const auto holder = std::find_if(m_turns.cbegin(), m_turns.cend(),
                                     [&](const auto& entry) { return entry.second->gatewaySession == sessionID; });
    if (holder == m_turns.cend())
        return;
    const QUuid threadID = holder->first;
    holder->second->gatewaySession.reset();
    cancelRenewal(threadID);
    resumeGatewayWaiters(threadID, ToolApprovalDecision::deny);
    flushThreadDeltas(threadID);
    // Closing the open cards and adding the note go in one batch, so listeners see a single change
    // instead of one per card.
    ChatEngineEventBatch events;
    for (const PendingToolApproval& pending : pendingApprovals(threadID))
        events.append(ChatEngineEvents::ApprovalResolved{pending.id});
    ChatItem note;
    note.id = uniqueItemID(QLatin1StringView("note-"), m_itemIndexByThreadID.value(threadID), m_newItemID);
    note.kind = ChatItem::Kind::note;
    note.text = kPluginAccessEndedText;
    note.createdAt = now();
    events.append(ChatEngineEvents::Upsert{std::move(note)});
    applyEvent(events, threadID);
}

// Each renewal is scheduled only after the one before it ran, and only while the turn still
// holds that session.
void ChatStore::scheduleRenewal(const QUuid& threadID, const QUuid& sessionID)
{
    cancelRenewal(threadID);
    const QPointer<ChatStore> weak(this);
    const auto holding = [weak, threadID, sessionID]() -> TurnState* {
        TurnState* turn = weak ? weak->findTurn(threadID) : nullptr;
        return turn && turn->gatewaySession == sessionID ? turn : nullptr;
    };
    std::function<void()> cancel = m_scheduleRenewWork(kGatewayRenewInterval, [weak, threadID, sessionID, holding] {
        TurnState* turn = holding();
        if (!turn)
            return;
        // This wait has fired, so its cancel function is dropped before scheduleRenewal would try
        // to call it.
        turn->cancelRenewal = {};
        if (weak->m_gateway)
            weak->m_gateway->renew(sessionID, {});
        weak->scheduleRenewal(threadID, sessionID);
    });
    // If the turn lost the session in the meantime, there is nothing to attach the cancel function
    // to; the wait then finds no holder and ends by itself.
    if (TurnState* turn = holding())
        turn->cancelRenewal = std::move(cancel);
}

void ChatStore::cancelRenewal(const QUuid& threadID)
{
    TurnState* turn = findTurn(threadID);
    if (!turn)
        return;
    if (const std::function<void()> cancel = std::exchange(turn->cancelRenewal, {}))
        cancel();
}

// ---- Sending turns

QString ChatStore::dataBaseFolder() const
{
    // A folder given to the store wins over the app's support folder. With neither, the path is
    // empty, and stagingFolder and additionalDirectories treat that as having no staged files.
    if (!m_dataFolder.isEmpty())
        return m_dataFolder;
    const auto support = AppFlavor::current().supportDirectory();
    return support ? *support : QString();
}

QString ChatStore::stagingFolder(const QUuid& threadID) const
{
    const QString base = dataBaseFolder();
    if (base.isEmpty())
        return {};
    return LocalFilePath::resolved(LocalFileAttachment::stagingFolder(threadID, base));
}

// An agent's thread runs in that agent's home, which is prepared first; the given profile comes
// before the one stored in the thread. General chats, and any thread when there are no minds, use
// the shared chat folder, with the user's home directory as the last resort.
QString ChatStore::workingDirectory(const ChatThread& thread, const std::optional<AgentProfile>& profile)
{
    const std::optional<QUuid> agentID = profile ? std::optional(profile->id) : thread.profileID();
    if (agentID && !thread.isGeneralChat() && m_minds) {
        const AgentHome home = m_minds->home(*agentID);
        m_minds->prepareHome(home);
        return home.root;
    }
    if (!m_dataFolder.isEmpty())
        return chatWorkingDirectoryPath(m_dataFolder);
    return chatWorkingDirectoryPath().value_or(QDir::homePath());
}

// The thread's places, the new attachments' folders outside the working directory, and the
// folders of files staged for earlier messages that still exist, each once.
QStringList ChatStore::additionalDirectories(const ChatThread& thread, const QList<LocalFileAttachment>& attachments,
                                             const QString& workingDirectory) const
{
    QStringList folders = thread.existingPlaceDirectories();
    folders += LocalFileAttachment::outsideDirectories(attachments, workingDirectory);
    const QString staging = stagingFolder(thread.id());
    LocalFileManager& files = LocalFileManager::defaultManager();
    const QList<ChatItem>& items = thread.items();
    // Stops short of the last item: sendTurn has already appended the new message, and its
    // attachments were covered by outsideDirectories above.
    for (qsizetype i = 0; i + 1 < items.size(); ++i) {
        for (const LocalFileAttachment& earlier : items.at(i).attachments) {
            const std::optional<LocalFileAttachment> rebuilt
                = LocalFileAttachment::fromFileURL(QUrl::fromLocalFile(earlier.path), files);
            if (!rebuilt)
                continue;
            const QString path = QDir::cleanPath(rebuilt->path);
            // The engine can already reach anything in its working directory.
            if (pathIsInside(path, workingDirectory))
                continue;
            // The staged path may run through a link to the data folder that the staging
            // folder has resolved.
            if (staging.isEmpty()
                || !(pathIsInside(path, staging) || pathIsInside(LocalFilePath::resolved(path), staging)))
                continue;
            // A folder is added itself, a file through its parent: a staged /stage/a.txt adds
            // /stage.
            folders.append(rebuilt->isDirectory ? path : QFileInfo(path).absolutePath());
        }
    }
    folders.removeDuplicates();
    return folders;
}

// Closes a turn that could not start as if an engine had reported it: first the message, then an
// unsuccessful end. The refusal thus gets the same cleanup, run event and save as any failed turn,
// and a leased session is given back.
void ChatStore::refuseTurn(const QUuid& threadID, const QString& message)
{
    flushThreadDeltas(threadID);
    applyEvent({ChatEngineEvents::Error{message}}, threadID);
    flushThreadDeltas(threadID);
    applyEvent({ChatEngineEvents::Finished{false}}, threadID);
    saveNow(false);
}

// What an agent's turn carries from sendTurn across the reading of its mind. mindArrived moves the
// request and lease out, so it serves one launch only.
struct ChatStore::PreparedAgentTurn {
    AgentProfile profile;
    QStringList places;
    ChatTurnRequest request;
    PluginGatewayLeaseRequest lease;
};

// Records the message and then sets the turn going. Empty input, an unknown thread and a thread
// with a turn under way are ignored silently. Failures after the message is added go through
// refuseTurn, so they appear beneath it and end the turn.
void ChatStore::sendTurn(const QString& prompt, const QList<LocalFileAttachment>& attachments, const QUuid& threadID,
                         const std::optional<AgentProfile>& profile)
{
    const QString text = prompt.trimmed();
    const QString effective = LocalFileAttachment::effectivePrompt(text, attachments);
    if (effective.isEmpty())
        return;
    const ChatThread* found = threadWithID(threadID);
    if (!found || found->isActive())
        return;
    // From here on a copy is edited and written back, because `found` points into m_threads and
    // calls below may change that list.
    ChatThread thread = ChatThread::normalizeToEngineProfile(*found);
    const QString directory = workingDirectory(thread, profile);
    const QStringList places = thread.existingPlaceDirectories();

    const QDateTime time = now();
    ChatItemIndex index = m_itemIndexByThreadID.value(threadID);
    ChatItem user;
    user.id = uniqueItemID(QLatin1StringView("user-"), index, m_newItemID);
    user.kind = ChatItem::Kind::user;
    user.text = effective;
    user.createdAt = time;
    user.attachments = attachments;
    appendIndexedItem(std::move(user), index, thread);
    if (thread.title() == ChatThread::kUntitled)
        thread.setTitle(ChatThread::titleFromPrompt(effective));
    // Set before any engine runs. It turns away a second send during the mind read and the lease,
    // and isCurrentPreparation relies on it to tell that the turn still stands.
    thread.setStatus(ChatThreadStatus::running);
    thread.setUpdatedAt(time);
    m_threads[m_threadIndexByID.value(threadID)] = thread;
    m_itemIndexByThreadID.insert(threadID, std::move(index));
    emit threadsChanged();
    threadStream(threadID)->advance();

    TurnState& started = turnFor(threadID);
    started.startedAt = time;
    started.stoppedByUser = false;
    emit turnStartedAtChanged();
    recordTurnRun(threadID, QUuid::createUuid(), profile ? std::optional(profile->name) : std::nullopt);
    const CodingAgent agent = profile ? profile->engine : thread.provider();
    engineFor(threadID, agent);
    if (m_neighbours)
        m_neighbours->forwardMentions(effective, profile, threadID);
    if (profile) {
        // The engine and a copy of the profile stay with the turn, so that edits to the agent
        // during the lease affect neither the launch nor the reflection afterwards.
        TurnState& turn = turnFor(threadID);
        turn.engine = profile->engine;
        turn.profile = std::make_shared<const AgentProfile>(*profile);
        if (!ChatEngineProfile::forAgent(profile->engine)) {
            refuseTurn(threadID, ChatEngineError::unsupported(profile->engine).localizedDescription());
            return;
        }
    }

    const QStringList plugins = profile && m_neighbours ? m_neighbours->enabledPluginIDs(*profile) : QStringList();
    Analytics::capture(AnalyticsEvent::chatMessageSent,
                       {{QStringLiteral("engine"), AnalyticsValue::string(agent.rawValue())},
                        {QStringLiteral("has_attachments"), AnalyticsValue::boolean(!attachments.isEmpty())},
                        {QStringLiteral("attachment_count"), AnalyticsValue::integer(attachments.size())},
                        {QStringLiteral("plugin_count"), AnalyticsValue::integer(plugins.size())}});

    ChatTurnRequest request;
    request.prompt = LocalFileAttachment::promptBlock(text, attachments);
    request.currentDirectory = directory;
    request.resumeCursor = thread.resumeCursor();
    request.mode = thread.mode();
    request.plan = thread.plan();
    request.model = thread.model();
    request.providerOptions = thread.providerOptions();
    // An agent's system prompt is missing here because it depends on the mind and is filled in by
    // mindArrived.
    if (!profile && thread.isGeneralChat())
        request.systemPrompt = generalChatSystemPrompt();
    request.additionalDirectories = additionalDirectories(thread, attachments, directory);
    request.enabledPluginIDs = plugins;
    request.agentTurn = profile.has_value();
    request.includePluginTools = true;
    request.threadID = threadID;
    if (profile)
        request.agentID = profile->id;
    if (const std::optional<PerfToken> open = std::exchange(turnFor(threadID).perf, std::nullopt))
        Perf::end(*open);
    turnFor(threadID).perf = Perf::begin(PerfSignpostID::chatTurn);

    // Without a profile no gateway session is needed, so the engine starts right away.
    if (!profile) {
        const Expected<Ok, ChatEngineError> started = launchEngine(engineFor(threadID, agent), request, threadID);
        if (started)
            saveNow(false);
        else
            refuseTurn(threadID, started.error().localizedDescription());
        return;
    }

    QHash<QString, PluginGatewayCredential> credentials;
    QStringList missing;
    // `plugins` has entries only when m_neighbours is set, so the pointer needs no check here. All
    // missing connections are collected before refusing: with Mail and Calendar both unconnected,
    // the message names "Mail, Calendar" at once.
    for (const QString& id : plugins) {
        if (const std::optional<PluginGatewayCredential> credential = m_neighbours->gatewayCredential(id))
            credentials.insert(id, *credential);
        else
            missing.append(Plugin::displayName(id).value_or(id));
    }
    if (!missing.isEmpty()) {
        refuseTurn(threadID, QStringLiteral("Connect ") + missing.join(QStringLiteral(", "))
                                 + QStringLiteral(" on the Plugins screen before this agent can use it."));
        return;
    }
    // Every agent turn leases, plugins or not: the session also serves the agent's own tools,
    // and only a started engine delivers the mail its briefing carries.
    if (!m_gateway) {
        refuseTurn(threadID, ChatEngineError::missingPluginGateway().localizedDescription());
        return;
    }
    // The user's message is saved before the waits that follow, which may take a while.
    saveNow(false);
    // This object stands for this one attempt, and later steps compare it by identity. An older
    // attempt on the thread is marked cancelled, so its answers change nothing when they arrive.
    auto preparation = std::make_shared<GatewayPreparation>();
    if (const std::shared_ptr<GatewayPreparation> older = std::exchange(turnFor(threadID).preparation, preparation))
        older->cancelled = true;

    auto turn = std::make_shared<PreparedAgentTurn>();
    turn->profile = *profile;
    turn->places = places;
    turn->request = std::move(request);
    PluginGatewayLeaseRequest& lease = turn->lease;
    lease.profileID = profile->id;
    lease.threadID = threadID;
    lease.workspacePath = directory;
    lease.enabledPluginIDs = plugins;
    lease.mode = thread.mode();
    lease.credentials = std::move(credentials);
    lease.includePluginTools = true;
    lease.agent.profileID = profile->id;
    lease.agent.threadID = threadID;
    lease.agent.minds = m_minds;
    lease.agent.memoryLimit = profile->memoryBudget.value_or(kDefaultMemoryBudget);
    lease.agent.allowScheduling = profile->allowAgentScheduling;
    lease.agent.allowMessaging = profile->allowAgentMessaging;
    lease.agent.router = m_router;
    lease.agent.routines = m_routines;
    if (!m_neighbours) {
        mindArrived(threadID, preparation, turn, AgentMind());
        return;
    }
    // The briefing needs the agent's memory and skills, which its own shell may have made
    // huge: they are read off the main thread, and the turn goes on once they are in.
    const QPointer<ChatStore> weak(this);
    // The callback uses the store without a hop, so it has to be called on the main thread.
    m_neighbours->readMind(*profile, [weak, threadID, preparation, turn](Expected<AgentMind, QString> mind) {
        if (weak)
            weak->mindArrived(threadID, preparation, turn, std::move(mind));
    });
}

// Second step of an agent's turn: builds the briefing from the mind and asks for the lease. If the
// turn was stopped or replaced meanwhile, it ends here quietly; an unreadable mind refuses the
// turn.
void ChatStore::mindArrived(const QUuid& threadID, const std::shared_ptr<GatewayPreparation>& preparation,
                            const std::shared_ptr<PreparedAgentTurn>& turn, Expected<AgentMind, QString> mind)
{
    if (!isCurrentPreparation(threadID, preparation)) {
        finishGatewayPreparation(threadID, preparation);
        return;
    }
    if (!mind) {
        refuseTurn(threadID, mind.error());
        finishGatewayPreparation(threadID, preparation);
        return;
    }
    QList<QUuid> delivered;
    if (m_neighbours) {
        // The thread is known to exist here: isCurrentPreparation requires an active turn, which a
        // missing thread never has.
        const ChatTurnSystemPrompt system = m_neighbours->agentSystemPrompt(
            turn->profile, turn->request.currentDirectory, *threadWithID(threadID), turn->places, *mind);
        turn->request.systemPrompt = system.text;
        delivered = system.deliveredMessageIDs;
    }
    runTurnWithGateway(threadID, preparation, std::move(turn->lease), std::move(turn->request), std::move(delivered));
}

// True only while this attempt is neither cancelled nor replaced by a newer one and the thread is
// still in its turn. Each step that resumes after a wait must ask this before touching the turn.
bool ChatStore::isCurrentPreparation(const QUuid& threadID, const std::shared_ptr<GatewayPreparation>& preparation) const
{
    const TurnState* turn = findTurn(threadID);
    return !preparation->cancelled && turn && turn->preparation == preparation && isTurnActive(threadID);
}

// The lease runs on the gateway's thread; everything after it comes back here and re-reads
// the store, since a stop, a newer send or an archive may have come in between.
void ChatStore::runTurnWithGateway(const QUuid& threadID, const std::shared_ptr<GatewayPreparation>& preparation,
                                   PluginGatewayLeaseRequest lease, ChatTurnRequest request,
                                   QList<QUuid> deliveredMessageIDs)
{
    const QPointer<ChatStore> weak(this);
    const std::shared_ptr<PluginGatewayLeasing> gateway = m_gateway;
    // The gateway blocks a tool call until `decide` is called, so a store that is gone still
    // answers, with a denial. The weak pointer is read only after the hop to the main thread.
    lease.approval = [weak, threadID](PendingToolApproval approval, std::function<void(ToolApprovalDecision)> decide) {
        onMainThread([weak, threadID, approval = std::move(approval), decide = std::move(decide)] {
            if (!weak) {
                decide(ToolApprovalDecision::deny);
                return;
            }
            weak->waitForGatewayApproval(threadID, approval, decide);
        });
    };
    lease.agent.onLearn = [weak, threadID](const AgentMindChange& change) {
        if (weak)
            weak->deliverLearnedChange(change, threadID);
    };
    gateway->lease(std::move(lease), [weak, gateway, threadID, preparation, request = std::move(request),
                                      delivered = std::move(deliveredMessageIDs)](
                                         Expected<PluginGatewayLaunch, PluginGatewayError> result) {
        onMainThread([weak, gateway, threadID, preparation, request, delivered, result = std::move(result)] {
            if (weak)
                weak->leaseArrived(threadID, preparation, result, request, delivered);
            else if (result)
                gateway->release(result->sessionID);
        });
    });
}

// Last step of an agent's turn. A lease that arrives for a turn no longer current is given back,
// because nothing else holds its session id.
void ChatStore::leaseArrived(const QUuid& threadID, const std::shared_ptr<GatewayPreparation>& preparation,
                             Expected<PluginGatewayLaunch, PluginGatewayError> lease, ChatTurnRequest request,
                             const QList<QUuid>& deliveredMessageIDs)
{
    const bool current = isCurrentPreparation(threadID, preparation);
    if (!lease) {
        if (current)
            refuseTurn(threadID, lease.error().description());
        finishGatewayPreparation(threadID, preparation);
        return;
    }
    if (!current) {
        releaseLater(lease->sessionID);
        finishGatewayPreparation(threadID, preparation);
        return;
    }
    TurnState& turn = turnFor(threadID);
    // Stored before the launch, so that retiring the turn after a failed start finds the session.
    turn.gatewaySession = lease->sessionID;
    request.pluginGateway = *lease;
    const CodingAgent agent = turn.engine.value_or(threadWithID(threadID)->provider());
    const Expected<Ok, ChatEngineError> started = launchEngine(engineFor(threadID, agent), request, threadID);
    if (started) {
        scheduleRenewal(threadID, lease->sessionID);
        // Mail counts as delivered only once an engine has started with the briefing that carries
        // it; after a failed start it stays unmarked.
        if (m_neighbours && !deliveredMessageIDs.isEmpty())
            m_neighbours->markDelivered(deliveredMessageIDs);
    } else {
        // Applying the turn's end gives the session back.
        refuseTurn(threadID, started.error().localizedDescription());
    }
    finishGatewayPreparation(threadID, preparation);
}

// Clears the slot only if it still holds this attempt, so a late answer to an older send can't
// remove the preparation of a newer one.
void ChatStore::finishGatewayPreparation(const QUuid& threadID, const std::shared_ptr<GatewayPreparation>& preparation)
{
    if (TurnState* turn = findTurn(threadID); turn && turn->preparation == preparation)
        turn->preparation.reset();
}

// ---- Saving

// Each request cancels the pending one and waits a second afresh; a fired wait saves only
// while it is still the pending one.
void ChatStore::scheduleSave()
{
    cancelScheduledSave();
    const QDateTime changed = now();
    if (!m_unsavedSince)
        m_unsavedSince = changed;
    const std::chrono::milliseconds waited{m_unsavedSince->msecsTo(changed)};
    // The delay shrinks as unsaved changes age, so steady activity can't postpone a save forever.
    // If the longest span were 5 s and the first unsaved change 4.4 s old, the wait would be 600
    // ms; at 6 s it would be 0.
    const std::chrono::milliseconds delay = std::clamp(kLongestUnsavedSpan - waited, std::chrono::milliseconds(0), kSaveDelay);
    const uint64_t ticket = ++m_saveTicket;
    const QPointer<ChatStore> weak(this);
    // The scheduler must return a non-empty cancel function and run the work later: the callback
    // takes an empty m_cancelSaveWork to mean that no save is pending.
    m_cancelSaveWork = m_scheduleSaveWork(delay, [weak, ticket] {
        if (weak && weak->m_cancelSaveWork && weak->m_saveTicket == ticket)
            weak->saveNow(false);
    });
}

namespace {

void countSave(qint64 bytes, bool coalesced)
{
    Perf::count(PerfCounter::storeSaves, 1);
    Perf::count(PerfCounter::storeBytesWritten, bytes);
    if (coalesced)
        Perf::count(PerfCounter::storeCoalescedSaves, 1);
}

} // namespace

void ChatStore::cancelScheduledSave()
{
    if (const std::function<void()> cancel = std::exchange(m_cancelSaveWork, {}))
        cancel();
}

// Writes all threads, either waiting for the result or leaving it to the archive's queue. Without
// an archive the JSON file is written directly in both cases.
void ChatStore::saveNow(bool synchronously)
{
    // Before the stored threads are in, an ordinary save would take them for deleted. A
    // synchronous save therefore merges with what is stored, and any other is only noted for
    // hydrate to carry out.
    if (!m_isHydrated) {
        if (synchronously && m_sqliteArchive) {
            const PerfToken token = Perf::begin(PerfSignpostID::storeSave);
            const uint64_t generation = ++m_persistenceGeneration;
            const ChatThreadArchive::SaveResult result = m_sqliteArchive->saveMergingStoredThreads(m_threads, generation);
            // If the merge failed, the request stays open and hydrate tries again.
            m_pendingSaveWhileHydrating = result.errorDescription.has_value();
            finishSave(result, m_threads.size(), bool(m_cancelSaveWork), token);
        } else {
            m_pendingSaveWhileHydrating = true;
        }
        return;
    }
    // Read before the cancel clears it. It is also true when the scheduled wait itself led here,
    // since its cancel function stays set until this point.
    const bool coalesced = bool(m_cancelSaveWork);
    cancelScheduledSave();
    m_unsavedSince.reset();
    const PerfToken token = Perf::begin(PerfSignpostID::storeSave);
    if (m_sqliteArchive) {
        // Every save gets a higher number than the one before, which lets the archive skip one
        // that has been overtaken and finishSave recognise the newest.
        const uint64_t generation = ++m_persistenceGeneration;
        const qsizetype threadCount = m_threads.size();
        if (synchronously) {
            finishSave(m_sqliteArchive->saveSynchronously(m_threads, generation), threadCount, coalesced, token);
            return;
        }
        const QPointer<ChatStore> weak(this);
        m_sqliteArchive->save(m_threads, generation, [weak, threadCount, coalesced, token](ChatThreadArchive::SaveResult result) {
            onMainThread([weak, result = std::move(result), threadCount, coalesced, token] {
                if (weak)
                    weak->finishSave(result, threadCount, coalesced, token);
            });
        });
        return;
    }
    // Threads without items are drafts nobody wrote in, and plugin tool results are never
    // kept: the fallback file holds what the archive would.
    const QList<ChatThread> kept = ChatSQLiteArchive::scrubRetiredPluginItems(m_threads);
    const JSONStoreFile file{m_fileURL, QStringLiteral("chats")};
    const auto written = file.save(kept, JSONEncoder::compact(), true);
    setLastPersistenceError(written ? std::nullopt
                                    : std::optional<QString>(QStringLiteral("Couldn't save your chats: ")
                                                             + written.error().message));
    const qint64 bytes = written ? written.value() : 0;
    countSave(bytes, coalesced);
    Perf::end(token, {{QStringLiteral("name"), QStringLiteral("chats")},
                      {QStringLiteral("bytes"), bytes},
                      {QStringLiteral("threads"), kept.size()}});
}

void ChatStore::finishSave(const ChatThreadArchive::SaveResult& result, qsizetype threadCount, bool coalesced,
                           const PerfToken& token)
{
    // A newer save has taken this one's place, so it neither counts as written nor changes the
    // error shown.
    if (result.skippedAsStale) {
        Perf::end(token);
        return;
    }
    // Only the newest save decides the error. If save 4 fails after save 5 was requested, the
    // notice waits for the result of 5, though the bytes of 4 are still counted.
    if (result.generation == m_persistenceGeneration) {
        setLastPersistenceError(result.errorDescription ? std::optional<QString>(QStringLiteral("Couldn't save your chats: ")
                                                                                 + *result.errorDescription)
                                                        : std::nullopt);
    }
    countSave(result.bytes, coalesced);
    Perf::end(token, {{QStringLiteral("name"), QStringLiteral("chats")},
                      {QStringLiteral("bytes"), result.bytes},
                      {QStringLiteral("threads"), threadCount},
                      {QStringLiteral("ok"), !result.errorDescription.has_value()}});
}

} // namespace qv
