// Post-turn reflection: after an agent's successful turn the same agent reads the
// conversation again on a small model, read-only and without plugins, and keeps what is
// worth remembering through its memory tools. Each run carries a run id; every step after a
// wait checks it, so a newer reflection or an archive makes an older run give back what it
// holds and start nothing.
#include "ChatStore.h"
#include "chat/ChatStoreTurnState.h"

#include "agents/profiles/AgentProfile.h"
#include "agents/profiles/AgentReflection.h"
#include "chat/ChatTurnEngine.h"
#include "chat/ChatTurnRequest.h"
#include "plugins/PluginGatewayLeasing.h"
#include "telemetry/log/PerfCategory.h"

#include <QCoreApplication>
#include <QPointer>

namespace qv {

namespace {

// Work is queued even when the caller is already on the main thread, so it runs from a later pass
// of the event loop and not inside the caller's stack.
template <class Work>
void toMainThread(Work work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

// Overwrites the run id and session of the thread's state and leaves its task, engine and profile
// alone. From then on isCurrentReflection answers for this run id.
void ChatStore::recordReflectionRun(const QUuid& threadID, const QUuid& runID, std::optional<QUuid> sessionID)
{
    ReflectionState& reflection = reflectionFor(threadID);
    reflection.runID = runID;
    reflection.sessionID = sessionID;
}

ChatStore::ReflectionState& ChatStore::reflectionFor(const QUuid& threadID)
{
    return perThreadState(m_reflections, threadID);
}

ChatStore::ReflectionState* ChatStore::findReflection(const QUuid& threadID)
{
    return findPerThreadState(m_reflections, threadID);
}

// Every late step of a run asks this first. Finishing or cancelling empties the stored id, and an
// empty id equals no run id, so a stopped run fails here just as a replaced one does.
bool ChatStore::isCurrentReflection(const QUuid& threadID, const QUuid& runID) const
{
    const auto found = m_reflections.find(threadID);
    return found != m_reflections.end() && found->second->runID == runID;
}

void ChatStore::addNote(const QUuid& threadID, const QString& text)
{
    if (!threadWithID(threadID))
        return;
    ChatItem note;
    note.id = uniqueItemID(QLatin1StringView("note-"), m_itemIndexByThreadID.value(threadID), m_newItemID);
    note.kind = ChatItem::Kind::note;
    note.text = text;
    note.createdAt = now();
    // Deltas still held for the thread go in ahead of the note, so the note doesn't overtake text
    // that came before it.
    flushThreadDeltas(threadID);
    applyEvent({ChatEngineEvents::Upsert{std::move(note)}}, threadID);
}

// Acts on errors, learned changes and the end of the run; any other event is dropped, which keeps
// the reflection's own output out of the conversation. An error doesn't end the run here: the
// engine and session stay until the finish or a cancel.
void ChatStore::handleReflectionEvent(const ChatEngineEvent& event, const QUuid& threadID, const QUuid& runID,
                                      std::optional<QUuid> sessionID)
{
    if (const auto* error = std::get_if<ChatEngineEvents::Error>(&event)) {
        // A note, never an error item: the thread's status belongs to its own turns, and
        // one may be running beside the reflection.
        if (isCurrentReflection(threadID, runID))
            addNote(threadID, kReflectionFailedPrefix + error->message);
        return;
    }
    if (std::holds_alternative<ChatEngineEvents::Learned>(event)) {
        if (!isCurrentReflection(threadID, runID))
            return; // a newer reflection replaced this one
        flushThreadDeltas(threadID);
        applyEvent({event}, threadID);
        return;
    }
    if (std::holds_alternative<ChatEngineEvents::Finished>(event)) {
        // finishReflection destroys the engine, and the engine may be what is calling this
        // handler. Queuing lets that call return first, and the weak pointer covers a store that
        // goes away in between.
        const QPointer<ChatStore> weak(this);
        toMainThread([weak, threadID, runID, sessionID] {
            if (weak)
                weak->finishReflection(threadID, runID, sessionID);
        });
    }
}

// Ends the run if it is still the current one. A finish queued by an older run returns before it
// touches the engine or session of the run that replaced it.
void ChatStore::finishReflection(const QUuid& threadID, const QUuid& runID, std::optional<QUuid> sessionID)
{
    if (!isCurrentReflection(threadID, runID))
        return;
    ReflectionState& reflection = reflectionFor(threadID);
    if (const std::shared_ptr<ReflectionTask> task = std::exchange(reflection.task, nullptr))
        task->cancelled = true;
    reflection.runID.reset();
    // The engine leaves the state and the run id is cleared before stop(), so an event sent while
    // stopping no longer counts as current. The engine is destroyed at the end of this statement,
    // before its session is given back.
    if (const std::unique_ptr<ChatTurnEngine> engine = std::exchange(reflection.engine, nullptr))
        engine->stop();
    const std::optional<QUuid> held = std::exchange(reflection.sessionID, std::nullopt);
    if (held && held == sessionID)
        releaseLater(*held);
}

// Unlike finishReflection this takes no run id: it ends whichever run the thread has and releases
// whatever session is held. The state entry stays, profile included; archiveThread erases it
// separately.
void ChatStore::cancelReflection(const QUuid& threadID)
{
    ReflectionState* reflection = findReflection(threadID);
    if (!reflection)
        return;
    if (const std::shared_ptr<ReflectionTask> task = std::exchange(reflection->task, nullptr))
        task->cancelled = true;
    reflection->runID.reset();
    if (const std::unique_ptr<ChatTurnEngine> engine = std::exchange(reflection->engine, nullptr))
        engine->stop();
    if (const std::optional<QUuid> session = std::exchange(reflection->sessionID, std::nullopt))
        releaseLater(*session);
}

void ChatStore::startReflection(const QUuid& threadID, const QUuid& agentID, bool ok)
{
    Q_UNUSED(agentID); // the profile the turn was sent with speaks for the agent
    if (!ok)
        return;
    const ChatThread* thread = threadWithID(threadID);
    if (!thread)
        return;
    const ReflectionState* last = findReflection(threadID);
    // The shared pointer keeps this profile alive through the queued steps, whatever the state
    // holds by then. A thread with no stored profile doesn't reflect.
    const std::shared_ptr<const AgentProfile> profile = last ? last->profile : nullptr;
    if (!profile || !AgentReflection::follows(ok, thread->items(), profile->reflectionMode))
        return;
    // Has to come before the new run id is stored, because cancelling clears the id and the task
    // it finds.
    cancelReflection(threadID);
    auto task = std::make_shared<ReflectionTask>(ReflectionTask{QUuid::createUuid()});
    ReflectionState& reflection = reflectionFor(threadID);
    reflection.runID = task->runID;
    // The state and the queued closure share one task, so setting cancelled through the state is
    // seen by a run that hasn't started yet.
    reflection.task = task;
    const QPointer<ChatStore> weak(this);
    toMainThread([weak, threadID, profile, task] {
        if (weak)
            weak->runReflection(threadID, profile, task);
    });
}

// First queued step: checks that the run still counts, then asks the gateway for a read-only
// session. The work goes on in reflectionLeaseArrived once the gateway answers.
void ChatStore::runReflection(const QUuid& threadID, const std::shared_ptr<const AgentProfile>& profile,
                              const std::shared_ptr<ReflectionTask>& task)
{
    if (task->cancelled || !isCurrentReflection(threadID, task->runID))
        return;
    const ChatThread* found = threadWithID(threadID);
    if (!found) {
        m_reflections.erase(threadID);
        return;
    }
    // A copy, because the lease is answered later and the thread list may have changed by then.
    // The reflection reads the conversation as it stood here, without items added during the wait.
    const ChatThread thread = *found;
    const QString directory = workingDirectory(thread, *profile);
    if (!m_gateway) {
        reflectionFailed(threadID, task, ChatEngineError::missingPluginGateway().localizedDescription(), false);
        return;
    }

    PluginGatewayLeaseRequest lease;
    lease.profileID = profile->id;
    lease.threadID = threadID;
    lease.workspacePath = directory;
    lease.mode = ChatRunMode::readOnly;
    lease.includePluginTools = false;
    lease.agent.profileID = profile->id;
    lease.agent.threadID = threadID;
    lease.agent.minds = m_minds;
    lease.agent.memoryLimit = profile->memoryBudget.value_or(kDefaultMemoryBudget);
    lease.agent.allowScheduling = false;
    lease.agent.allowMessaging = false;
    // Nobody is asked during a reflection: a call that needs approval is refused.
    lease.approval = [](PendingToolApproval, std::function<void(ToolApprovalDecision)> decide) {
        toMainThread([decide = std::move(decide)] { decide(ToolApprovalDecision::deny); });
    };
    const QPointer<ChatStore> weak(this);
    lease.agent.onLearn = [weak, threadID](const AgentMindChange& change) {
        if (weak)
            weak->deliverLearnedChange(change, threadID);
    };
    // The callback holds the gateway itself, so a lease granted after the store is gone can still
    // be released; nobody else would know its session id.
    const std::shared_ptr<PluginGatewayLeasing> gateway = m_gateway;
    gateway->lease(std::move(lease), [weak, gateway, threadID, thread, profile, directory,
                                      task](Expected<PluginGatewayLaunch, PluginGatewayError> result) {
        toMainThread([weak, gateway, threadID, thread, profile, directory, task, result = std::move(result)] {
            if (weak)
                weak->reflectionLeaseArrived(threadID, thread, profile, directory, task, result);
            else if (result)
                gateway->release(result->sessionID);
        });
    });
}

// From here a granted session must end up either in the reflection state or released. A run that
// was cancelled or replaced during the wait releases it at once and creates no engine.
void ChatStore::reflectionLeaseArrived(const QUuid& threadID, const ChatThread& thread,
                                       const std::shared_ptr<const AgentProfile>& profile, const QString& directory,
                                       const std::shared_ptr<ReflectionTask>& task,
                                       Expected<PluginGatewayLaunch, PluginGatewayError> lease)
{
    if (!lease) {
        reflectionFailed(threadID, task, lease.error().description(), false);
        return;
    }
    const QUuid runID = task->runID;
    if (task->cancelled || !isCurrentReflection(threadID, runID)) {
        releaseLater(lease->sessionID);
        return;
    }
    const QUuid sessionID = lease->sessionID;

    ChatTurnRequest request;
    request.prompt = AgentReflection::composeReflectionPrompt(thread.items());
    request.currentDirectory = directory;
    request.mode = ChatRunMode::readOnly;
    request.plan = false;
    // Claude gets the conversation by resuming the thread's session as a fork; without a cursor it
    // starts fresh with the prompt alone. Codex gets no cursor, so it depends on the prompt
    // composed from the items.
    if (profile->engine == CodingAgent::claude) {
        // A forked copy of the thread's own session, which stays as it was.
        request.model = kReflectionModelClaude;
        request.resumeCursor = thread.resumeCursor();
        request.forkSession = thread.resumeCursor().has_value();
    } else if (profile->engine == CodingAgent::codex) {
        request.model = kReflectionModelCodex;
    }
    request.pluginGateway = *lease;
    request.agentTurn = true;
    request.includePluginTools = false;
    request.threadID = threadID;
    request.agentID = profile->id;

    ReflectionState& reflection = reflectionFor(threadID);
    reflection.engine = m_engineFactory(profile->engine);
    ChatTurnEngine& engine = *reflection.engine;
    // Stored before the start, so a failed start finds the session in the state and
    // reflectionFailed can have it released along with the engine.
    reflection.sessionID = sessionID;
    const QPointer<ChatStore> weak(this);
    auto deliver = [weak, threadID, runID, sessionID](const ChatEngineEvent& event) {
        if (weak)
            weak->handleReflectionEvent(event, threadID, runID, sessionID);
    };
    // An engine that reports in batches is started through its batched entry, and each batch is
    // unpacked into the same handler the plain start uses.
    Expected<Ok, ChatEngineError> started = [&] {
        if (auto* batched = dynamic_cast<BatchedChatTurnEngine*>(&engine)) {
            return batched->startBatched(request, [deliver](const ChatEngineEventBatch& batch) {
                deliverChatEngineEvents(batch, deliver);
            });
        }
        return engine.start(request, deliver);
    }();
    if (!started) {
        // A command line the system refuses is the one failure the builder can act on (a
        // shorter conversation reflects again); the rest stay in the log.
        reflectionFailed(threadID, task, started.error().localizedDescription(),
                         started.error().kind() == ChatEngineError::Kind::spawn);
        return;
    }
    // Looked up again because starting may have run callbacks that changed the state. Once the
    // engine has started the task has done its job; the run id alone tells whether the run is
    // current.
    if (ReflectionState* current = findReflection(threadID); current && current->task == task)
        current->task.reset();
}

// Covers failures on both sides of the lease. Each one of a current run is logged, while the
// thread gets a note when noteInThread asks for it; a run already replaced does neither.
void ChatStore::reflectionFailed(const QUuid& threadID, const std::shared_ptr<ReflectionTask>& task,
                                 const QString& reason, bool noteInThread)
{
    const QUuid runID = task->runID;
    if (!isCurrentReflection(threadID, runID))
        return;
    qCWarning(Perf::logger(PerfCategory::chat), "reflection couldn't start: %s", qUtf8Printable(reason));
    ReflectionState& reflection = reflectionFor(threadID);
    // A stored session means an engine was created too, so the full finish stops it and releases
    // the session. Before that point there is just the run id and the task to clear.
    if (reflection.sessionID) {
        finishReflection(threadID, runID, reflection.sessionID);
    } else {
        reflection.runID.reset();
        if (reflection.task == task)
            reflection.task.reset();
    }
    if (noteInThread)
        addNote(threadID, kReflectionFailedPrefix + reason);
}

} // namespace qv
