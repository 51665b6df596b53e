// The chat store's operations that make, reuse and discard threads, change their settings
// and keep an agent's threads in step with its profile.
#include "ChatStore.h"
#include "chat/ChatStoreTurnState.h"

#include "agents/profiles/AgentProfile.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatThreadStream.h"
#include "chat/ChatTurnEngine.h"
#include "chat/LocalFileAttachment.h"
#include "chat/LocalFileManager.h"

#include <QSet>

namespace qv {

namespace {

// An error status counts as no turn while there are no items, so a chat whose first attempt failed
// without leaving anything can be reused or discarded. A thread that is busy doesn't count, even
// with no items yet.
bool hasNoTurn(const ChatThread& thread)
{
    return thread.items().isEmpty()
           && (thread.status() == ChatThreadStatus::idle || thread.status() == ChatThreadStatus::error);
}

} // namespace

// The shared path for changing a stored thread in place. It returns false for an unknown id and
// doesn't save, so callers that want the change on disk call saveNow themselves. The change gets a
// reference into m_threads and must not add or remove threads while it holds it.
bool ChatStore::updateThread(const QUuid& threadID, const std::function<void(ChatThread&)>& change)
{
    const auto found = m_threadIndexByID.constFind(threadID);
    if (found == m_threadIndexByID.cend() || found.value() < 0 || found.value() >= m_threads.size())
        return false;
    ChatThread& thread = m_threads[found.value()];
    change(thread);
    // The change may have replaced the items altogether, as replaceThread can. The index is
    // rebuilt before the signal, so listeners that look up an item find the new positions.
    m_itemIndexByThreadID.insert(threadID, makeItemIndex(thread.items()));
    emit threadsChanged();
    threadStream(threadID)->advance();
    return true;
}

// ---- Making and discarding chats

bool ChatStore::isEmptyDraft(const ChatThread& thread) const
{
    // Unsent text or files are the user's work even before a first turn.
    return hasNoTurn(thread) && !(m_holdsComposerDraft && m_holdsComposerDraft(thread.id()));
}

// Plan and model are taken from the profile as far as the engine knows them: without an engine
// profile the plan is off and the model empty. The caller gets a copy, so later changes must go
// through the store by id.
ChatThread ChatStore::createAgentThread(const AgentProfile& profile)
{
    const std::optional<ChatEngineProfile> engine = ChatEngineProfile::forAgent(profile.engine);
    ChatThread thread(profile.engine, QUuid::createUuid(), now());
    thread.setProfileID(profile.id);
    thread.setPlaces(profile.places());
    thread.setMode(profile.effectiveRunMode());
    thread.setPlan(engine && engine->supportsPlan && profile.defaultPlan);
    thread.setModel(engine ? engine->knownModelID(profile.defaultModel) : std::nullopt);
    thread.setProviderOptions(profile.effectiveProviderOptions());
    insertThread(thread, 0);
    return thread;
}

// The thread gets no profile id, which is what marks it for discardEmptyDrafts with an empty
// owner. When the provider has no engine profile, mode, model and options keep what the
// constructor gave them.
ChatThread ChatStore::createGeneralThread(CodingAgent provider, const std::optional<QString>& model)
{
    const std::optional<ChatEngineProfile> engine = ChatEngineProfile::forAgent(provider);
    ChatThread thread(provider, QUuid::createUuid(), now());
    if (engine) {
        const std::optional<QString> known = engine->knownModelID(model);
        thread.setMode(ChatThread::offeredMode(ChatRunMode::acceptEdits, *engine));
        thread.setModel(known);
        thread.setProviderOptions(engine->resolvedOptions(known, {}));
    }
    insertThread(thread, 0);
    return thread;
}

// Reuses the first empty draft of this agent and discards its other ones, so asking repeatedly
// doesn't pile up blank chats. With two empty drafts A and B in list order, A comes back and B is
// removed.
ChatThread ChatStore::newAgentChat(const AgentProfile& profile)
{
    const auto candidate = std::find_if(m_threads.cbegin(), m_threads.cend(), [&](const ChatThread& thread) {
        return thread.profileID() == profile.id && isEmptyDraft(thread);
    });
    if (candidate == m_threads.cend()) {
        discardEmptyDrafts(profile.id, std::nullopt);
        return createAgentThread(profile);
    }
    // Copied before the discard, which removes elements from m_threads and so invalidates the
    // iterator.
    const ChatThread reused = *candidate;
    discardEmptyDrafts(profile.id, reused.id());
    const ChatThread* stored = threadWithID(reused.id());
    // The profile's places may have changed since the draft was made, and syncDraftsWithProfile
    // doesn't carry them over, so they are brought up to date here.
    if (stored && stored->profileID() && stored->places() != profile.places())
        setPlaces(reused.id(), profile.places());
    // Fetched again after the update so the caller gets the thread with its new places, not the
    // copy taken earlier.
    stored = threadWithID(reused.id());
    return stored ? *stored : reused;
}

// The same reuse for chats without an agent. A model the engine doesn't know becomes an empty one
// before the comparison, so the draft is compared with what would really be stored.
ChatThread ChatStore::newGeneralChat(CodingAgent provider, const std::optional<QString>& model)
{
    const std::optional<ChatEngineProfile> engine = ChatEngineProfile::forAgent(provider);
    const std::optional<QString> resolved = engine ? engine->knownModelID(model) : std::nullopt;
    const auto candidate = std::find_if(m_threads.cbegin(), m_threads.cend(), [&](const ChatThread& thread) {
        return thread.isGeneralChat() && isEmptyDraft(thread);
    });
    if (candidate == m_threads.cend()) {
        discardEmptyDrafts(std::nullopt, std::nullopt);
        return createGeneralThread(provider, resolved);
    }
    const ChatThread reused = *candidate;
    discardEmptyDrafts(std::nullopt, reused.id());
    // A draft that already matches is left alone, which keeps its chosen options and sends no
    // change signal.
    if (reused.provider() != provider || reused.model() != resolved || !reused.places().isEmpty())
        setProviderAndModel(reused.id(), provider, resolved, engine);
    const ChatThread* stored = threadWithID(reused.id());
    return stored ? *stored : reused;
}

// An empty owner selects the threads that have no profile, not all threads. An empty keep equals
// no id, so it spares none of the matches.
void ChatStore::discardEmptyDrafts(const std::optional<QUuid>& owner, const std::optional<QUuid>& keep)
{
    QList<QUuid> removed;
    for (const ChatThread& thread : std::as_const(m_threads)) {
        if (thread.profileID() == owner && thread.id() != keep && isEmptyDraft(thread))
            removed.append(thread.id());
    }
    if (removed.isEmpty())
        return;
    const QSet<QUuid> ids(removed.cbegin(), removed.cend());
    // The threads leave the list and the index is rebuilt before their turns, drafts and files are
    // cleaned up, so code reached by that cleanup no longer finds them by id.
    m_threads.removeIf([&](const ChatThread& thread) { return ids.contains(thread.id()); });
    reindex();
    emit threadsChanged();
    const QString base = dataBaseFolder();
    for (const QUuid& id : std::as_const(removed)) {
        endTurn(id, ToolApprovalDecision::deny);
        m_reflections.erase(id);
        if (m_removeComposerDraft)
            m_removeComposerDraft(id);
        // A link in place of the folder goes without anything it points at.
        if (!base.isEmpty())
            LocalFileAttachment::removeStagedCopies(id, base, LocalFileManager::defaultManager());
    }
}

// ---- One thread's settings

void ChatStore::setMode(const QUuid& threadID, ChatRunMode mode)
{
    // The plain setters from here to replaceThread neither check the value against the engine nor
    // save. The change functions further down do both and build on them or on updateThread.
    updateThread(threadID, [&](ChatThread& thread) { thread.setMode(mode); });
}

void ChatStore::setPlan(const QUuid& threadID, bool plan)
{
    updateThread(threadID, [&](ChatThread& thread) { thread.setPlan(plan); });
}

void ChatStore::setTitle(const QUuid& threadID, const QString& title)
{
    updateThread(threadID, [&](ChatThread& thread) { thread.setTitle(title); });
}

void ChatStore::setPlaces(const QUuid& threadID, const QStringList& places)
{
    updateThread(threadID, [&](ChatThread& thread) { thread.setPlaces(places); });
}

void ChatStore::setProvider(const QUuid& threadID, CodingAgent provider, const std::optional<ChatEngineProfile>& profile)
{
    updateThread(threadID, [&](ChatThread& thread) { thread.switchProvider(provider, profile); });
}

void ChatStore::setProviderAndModel(const QUuid& threadID, CodingAgent provider, const std::optional<QString>& model,
                                    const std::optional<ChatEngineProfile>& profile)
{
    // Provider, model, options and places change within one update, so listeners get a single
    // signal and don't see the new provider with the old model. The model is set first because the
    // options are resolved for it.
    updateThread(threadID, [&](ChatThread& thread) {
        thread.setProvider(provider);
        thread.setModel(model);
        thread.setProviderOptions(profile ? profile->resolvedOptions(model, thread.providerOptions())
                                          : QList<ChatProviderOptionSelection>{});
        thread.setPlaces({});
    });
}

// The replacement's own id picks the thread to overwrite. If that id is no longer stored nothing
// is inserted, so a discarded thread can't come back this way.
void ChatStore::replaceThread(const ChatThread& replacement)
{
    updateThread(replacement.id(), [&](ChatThread& thread) { thread = replacement; });
}

// ---- The user's changes

void ChatStore::renameThread(const QUuid& threadID, const QString& title)
{
    // A title of spaces alone trims to nothing and leaves the old title in place, while "  Plan  "
    // is stored as "Plan".
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    if (updateThread(threadID, [&](ChatThread& thread) { thread.setTitle(trimmed); }))
        saveNow(false);
}

// Empty both for an unknown thread and for a provider without an engine profile, so callers cover
// the two cases with one check.
std::optional<ChatEngineProfile> ChatStore::engineProfileOf(const QUuid& threadID) const
{
    const ChatThread* thread = threadWithID(threadID);
    return thread ? ChatEngineProfile::forAgent(thread->provider()) : std::nullopt;
}

void ChatStore::changeMode(ChatRunMode mode, const QUuid& threadID)
{
    const std::optional<ChatEngineProfile> engine = engineProfileOf(threadID);
    if (!engine || !engine->modes.contains(mode))
        return;
    setMode(threadID, mode);
    saveNow(false);
}

// A named model the engine doesn't know changes nothing, whereas an empty model is accepted. The
// options are resolved again because the earlier selections were made for the previous model.
void ChatStore::changeModel(const std::optional<QString>& model, const QUuid& threadID)
{
    const std::optional<ChatEngineProfile> engine = engineProfileOf(threadID);
    if (!engine)
        return;
    const std::optional<QString> known = engine->knownModelID(model);
    if (model && !known)
        return;
    updateThread(threadID, [&](ChatThread& stored) {
        stored.setModel(known);
        stored.setProviderOptions(engine->resolvedOptions(known, stored.providerOptions()));
    });
    saveNow(false);
}

void ChatStore::changeProviderOption(const QString& optionID, const ChatProviderOptionValue& value,
                                     const QUuid& threadID)
{
    const std::optional<ChatEngineProfile> engine = engineProfileOf(threadID);
    // The thread lookup can't give null here: engineProfileOf returns a profile just when the
    // thread exists, and the check before || has already ruled out an empty one.
    if (!engine || !engine->acceptsOption(threadWithID(threadID)->model(), optionID, value))
        return;
    updateThread(threadID, [&](ChatThread& stored) { stored.setProviderOption(optionID, value, *engine); });
    saveNow(false);
}

void ChatStore::switchProvider(CodingAgent provider, const QUuid& threadID)
{
    const ChatThread* thread = threadWithID(threadID);
    // A thread that already has items keeps its provider. Moving one with history happens through
    // stopTurnsOnEngineChange, which also drops the resume cursor.
    if (!thread || !thread->items().isEmpty())
        return;
    const std::optional<ChatEngineProfile> engine = ChatEngineProfile::forAgent(provider);
    if (!engine)
        return;
    // The cached engine was made for the old provider; left in the map, it could be picked up for
    // the thread's next turn.
    m_engines.erase(threadID);
    setProvider(threadID, provider, engine);
}

// ---- Following an agent's saved profile

void ChatStore::stopTurnsOnEngineChange(const QUuid& profileID, CodingAgent engine)
{
    // Ids are collected first, because ending turns and updating threads below changes m_threads.
    // Each thread is then looked up again by id, and one that has gone is skipped.
    QList<QUuid> moving;
    for (const ChatThread& thread : std::as_const(m_threads)) {
        if (thread.profileID() == profileID && thread.provider() != engine)
            moving.append(thread.id());
    }
    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(engine);
    bool changed = false;
    for (const QUuid& id : std::as_const(moving)) {
        const ChatThread* thread = threadWithID(id);
        if (!thread)
            continue;
        if (thread->isActive()) {
            TurnState& turn = turnFor(id);
            // The old child goes on printing until it is gone; from here on none of it, its
            // exit included, belongs to this thread.
            turn.engineRun = 0;
            // Set before the Finished event below, so this forced end isn't treated as the
            // ordinary completion of a turn.
            turn.suppressCompletion = true;
            flushThreadDeltas(id);
            // The error goes in before the finish, so the reason is part of the thread by the time
            // its turn ends as unsuccessful.
            applyEvent({ChatEngineEvents::Error{kEngineChangedText}}, id);
            flushThreadDeltas(id);
            applyEvent({ChatEngineEvents::Finished{false}}, id);
        }
        if (const auto cached = m_engines.find(id); cached != m_engines.end()) {
            if (cached->second->isRunning())
                cached->second->terminate(false);
            m_engines.erase(cached);
        }
        // Whatever is left of a turn (its end above already took a running one's).
        endTurn(id, ToolApprovalDecision::deny);
        // The update stands left of || on purpose. With changed first, the operator would stop
        // there once one thread had moved, and a second or third thread would keep its old engine.
        changed = updateThread(id, [&](ChatThread& moved) {
            moved.setProvider(engine);
            // The cursor names a session of the old engine, which the new one can't resume, and
            // the usage total restarts at zero because it counted the old engine's use.
            moved.setResumeCursor(std::nullopt);
            moved.setEngineUsageTotal(ChatUsage{});
            if (!profile) {
                moved.setPlan(false);
                moved.setModel(std::nullopt);
                moved.setProviderOptions({});
                return;
            }
            // What the new engine also offers is kept. A plan stays on if it was on and is
            // supported, and the model is resolved first because the options depend on it.
            moved.setMode(ChatThread::offeredMode(moved.mode(), *profile));
            moved.setPlan(moved.plan() && profile->supportsPlan);
            const std::optional<QString> model = profile->knownModelID(moved.model());
            moved.setModel(model);
            moved.setProviderOptions(profile->resolvedOptions(model, moved.providerOptions()));
        }) || changed;
    }
    if (changed)
        saveNow(false);
}

// Brings an agent's threads without a turn in line with its saved profile; threads with items or a
// running turn keep their settings. Places are left to newAgentChat, which sets them when a draft
// is reused.
void ChatStore::syncDraftsWithProfile(const AgentProfile& profile)
{
    const std::optional<ChatEngineProfile> engine = ChatEngineProfile::forAgent(profile.engine);
    const std::optional<QString> model = engine ? engine->knownModelID(profile.defaultModel) : std::nullopt;
    const bool plan = engine && engine->supportsPlan && profile.defaultPlan;
    const ChatRunMode mode = profile.effectiveRunMode();
    const QList<ChatProviderOptionSelection> options = profile.effectiveProviderOptions();
    QList<ChatThread> changes;
    // Unsent composer text does not hold a thread back here: following the profile loses
    // nothing of it.
    for (const ChatThread& thread : std::as_const(m_threads)) {
        if (thread.profileID() != profile.id || !hasNoTurn(thread))
            continue;
        ChatThread synced = thread;
        synced.setProvider(profile.engine);
        synced.setMode(mode);
        synced.setPlan(plan);
        synced.setModel(model);
        synced.setProviderOptions(options);
        // Threads that already match are left out, so saving the same profile twice sends no
        // signals and writes nothing the second time.
        if (!(synced == thread))
            changes.append(std::move(synced));
    }
    // Applied after the loop, since replaceThread writes into the list the loop was walking. One
    // save then covers all the replacements.
    for (const ChatThread& synced : std::as_const(changes))
        replaceThread(synced);
    if (!changes.isEmpty())
        saveNow(false);
}

} // namespace qv
