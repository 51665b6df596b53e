/*
 * Holds a thread pane's conversation state and changes it outside a turn: building it, editing
 * settings, staging files, starting over and closing. Settings edit a copy of m_thread and hand it
 * to publishThread, so a refused change leaves no trace and an accepted one is announced as a
 * whole. Engine work isn't done inline; it is posted to the main thread's queue with the value
 * m_engineGeneration had at posting, and calls run in the order they were posted. m_itemIndex has
 * to describe the items of m_thread, so code that replaces the items replaces the index too.
 */
#include "panes/store/ThreadSession.h"

#include "base/AppFlavor.h"
#include "base/FileOps.h"
#include "base/Preferences.h"
#include "chat/ChatEngineProfile.h"
#include "chat/LocalFileManager.h"
#include "chat/LocalFilePath.h"
#include "notifications/AgentRunEventBus.h"
#include "panes/store/ThreadPaneSnapshot.h"
#include "panes/store/ThreadSessionQueue.h"

#include <QTimer>

namespace qv {

namespace {

const QString kProviderKey = QStringLiteral("qvone.threadProvider");

// The clock is read once, so the creation and update times of a new thread are equal. Without an
// engine profile the provider options stay as the ChatThread constructor left them; the
// constructor below avoids that by passing the provider through chatProvider first.
ChatThread freshThread(const ThreadSessionServices& services, CodingAgent provider)
{
    const QDateTime now = services.now();
    ChatThread thread(provider, services.newID(), now);
    thread.setMode(ThreadSession::defaultRunMode(provider));
    if (const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(provider))
        thread.setProviderOptions(profile->resolvedOptions(std::nullopt, {}));
    thread.setUpdatedAt(now);
    return thread;
}

} // namespace

// Built on the first call and then shared by each session that asks. The bus and the preferences
// are borrowed pointers, not owned by the struct.
std::shared_ptr<const ThreadSessionServices> ThreadSessionServices::standard()
{
    static const std::shared_ptr<const ThreadSessionServices> services = [] {
        auto s = std::make_shared<ThreadSessionServices>();
        s->now = [] { return QDateTime::currentDateTimeUtc(); };
        s->newID = [] { return QUuid::createUuid(); };
        s->singleShot = [](std::chrono::microseconds delay, std::function<void()> fire) {
            // Whole milliseconds, rounded up: a flush never comes before its frame is over.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
            // The delta flush delay of 16,667 µs becomes 17 ms here. The application object is the
            // context, so the callback runs on its thread, and it isn't cancelled when a session
            // goes; callers must guard their own captures.
            QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(fire));
        };
        s->makeEngine = &ThreadEngineLease::makeChatEngine;
        s->runEvents = &AgentRunEventBus::shared().events();
        // Asked again on each call, so a folder that can't be had now may still be found later.
        s->dataFolder = []() -> std::optional<QString> {
            const auto folder = AppFlavor::current().supportDirectory();
            return folder ? std::optional<QString>(*folder) : std::nullopt;
        };
        s->preferences = &Preferences::standard();
        return s;
    }();
    return services;
}

ThreadSession::ThreadSession(const Workspace& workspace, const QUuid& paneID, CodingAgent provider, QObject* parent)
    : ThreadSession(workspace, paneID, std::nullopt, provider, QString(), ThreadSessionServices::standard(), parent)
{
}

// The initialisers depend on member order: m_services is declared before m_thread and m_lease,
// which both read it, and the parameter `services` is already moved from by then. `provider`
// counts only when there is no stored thread.
ThreadSession::ThreadSession(const Workspace& workspace, const QUuid& paneID, std::optional<ChatThread> thread,
                             CodingAgent provider, const QString& draft,
                             std::shared_ptr<const ThreadSessionServices> services, QObject* parent)
    : PaneSessionBase(workspace, paneID, parent),
      m_services(std::move(services)),
      m_thread(thread ? ChatThread::settledAfterRestart(std::move(*thread)) : freshThread(*m_services, chatProvider(provider))),
      m_draft(draft),
      m_lease(std::make_shared<ThreadEngineLease>(m_services->makeEngine))
{
    // The index isn't stored with the conversation, so it is rebuilt from the items before an
    // event or a send can need it.
    m_itemIndex = makeItemIndex(m_thread.items());
}

ThreadSession::~ThreadSession()
{
    // The queued call keeps the lease alive until it has run, whatever else let go of it.
    postToMainThread([lease = m_lease, generation = m_engineGeneration + 1] {
        // One above the current generation, a number that no start posted by this session carries.
        // Being queued, this runs after starts and interrupts posted earlier. It captures the
        // lease and not the session, which is gone by then.
        lease->retire(generation, ThreadEngineLease::Retirement::inclusive);
    });
}

CodingAgent ThreadSession::chatProvider(CodingAgent requested)
{
    return ChatEngineProfile::forAgent(requested) ? requested : CodingAgent(CodingAgent::claude);
}

CodingAgent ThreadSession::preferredProvider(const Preferences& preferences)
{
    const std::optional<QString> stored = preferences.textValue(kProviderKey);
    // Stored text that names no known agent is treated like a missing entry.
    const std::optional<CodingAgent> agent = stored ? CodingAgent::fromRawValue(*stored) : std::nullopt;
    return agent ? chatProvider(*agent) : CodingAgent(CodingAgent::claude);
}

ChatRunMode ThreadSession::defaultRunMode(CodingAgent provider)
{
    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(provider);
    if (!profile || profile->modes.contains(ChatRunMode::acceptEdits))
        return ChatRunMode::acceptEdits;
    return profile->modes.isEmpty() ? ChatRunMode::readOnly : profile->modes.first();
}

QString ThreadSession::displayTitle() const
{
    return m_thread.title() == ChatThread::kUntitled ? QStringLiteral("Thread") : m_thread.title();
}

bool ThreadSession::canSwitchProvider() const
{
    // A waiting thread counts as occupied, so idle and error are the two states that pass.
    return m_thread.items().isEmpty()
        && (m_thread.status() == ChatThreadStatus::idle || m_thread.status() == ChatThreadStatus::error);
}

PaneDragGhost ThreadSession::dragGhost() const
{
    using Liveness = PaneDragGhost::Liveness;
    Liveness liveness = Liveness::idle;
    // Waiting for an approval is shown as running, since the turn hasn't ended.
    switch (m_thread.status()) {
    case Status::idle: liveness = Liveness::idle; break;
    case Status::running:
    case Status::waiting: liveness = Liveness::running; break;
    case Status::error: liveness = Liveness::failed; break;
    }
    return {displayTitle(), PaneDragGhost::Mark::forAgent(m_thread.provider()), liveness};
}

void ThreadSession::setDraft(const QString& draft)
{
    // Writing the same value back emits nothing, so a two-way binding on the property settles
    // instead of looping. The setters for attachments, turn start and approval follow the same
    // rule.
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void ThreadSession::setAttachments(const QList<LocalFileAttachment>& attachments)
{
    if (attachments == m_attachments)
        return;
    m_attachments = attachments;
    emit attachmentsChanged();
}

void ThreadSession::publishThread(ChatThread thread)
{
    // There is no equality check, so each call signals, even when the new thread equals the old.
    // Directly connected slots run inside this call and see the new thread.
    m_thread = std::move(thread);
    emit threadChanged();
}

void ThreadSession::setTurnStartedAt(std::optional<QDateTime> at)
{
    if (at == m_turnStartedAt)
        return;
    m_turnStartedAt = std::move(at);
    emit turnStartedAtChanged();
}

void ThreadSession::setPendingApproval(std::optional<PendingToolApproval> approval)
{
    if (approval == m_pendingApproval)
        return;
    m_pendingApproval = std::move(approval);
    emit pendingApprovalChanged();
}

// --- Settings ---------------------------------------------------------------------------

void ThreadSession::switchProvider(CodingAgent agent)
{
    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(agent);
    // All refusals come before the first change, so a refused switch neither publishes, retires
    // the engine nor touches the stored preference.
    if (!m_thread.items().isEmpty() || isBusy() || !profile || agent == m_thread.provider())
        return;
    ChatThread thread = m_thread;
    thread.setProvider(agent);
    // The model and options were chosen from the old provider's profile, so they are dropped and
    // resolved afresh. The mode goes back to the new provider's default, while plan mode survives
    // where the new engine supports it.
    thread.setModel(std::nullopt);
    thread.setProviderOptions(profile->resolvedOptions(std::nullopt, {}));
    thread.setMode(defaultRunMode(agent));
    if (!profile->supportsPlan)
        thread.setPlan(false);
    publishThread(std::move(thread));
    // Exclusive because the session carries on: the next send starts with the very number passed
    // here. close and the destructor, after which no turn follows, use inclusive.
    raiseGenerationAndRetire(ThreadEngineLease::Retirement::exclusive);
    // Written after an accepted switch; preferredProvider reads it back.
    if (m_services->preferences)
        m_services->preferences->setText(kProviderKey, agent.rawValue());
}

void ThreadSession::setMode(ChatRunMode mode)
{
    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(m_thread.provider());
    if (!profile || !profile->modes.contains(mode) || mode == m_thread.mode())
        return;
    // The lease isn't told. turnRequest copies the mode when a message is sent, so a change made
    // during a turn takes effect with the next one. The same holds for plan, model and options.
    ChatThread thread = m_thread;
    thread.setMode(mode);
    publishThread(std::move(thread));
}

void ThreadSession::setPlan(bool plan)
{
    if (plan) {
        const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(m_thread.provider());
        if (!profile || !profile->supportsPlan)
            return;
    }
    ChatThread thread = m_thread;
    thread.setPlan(plan);
    publishThread(std::move(thread));
}

Expected<QList<LocalFileAttachment>, LocalFileDropError> ThreadSession::attachFiles(const QList<QUrl>& urls) const
{
    // Collects the paths named by the transcript so that staging can avoid them. The result is
    // only returned; m_attachments changes when the caller sets it.
    QSet<QString> referenced;
    for (const ChatItem& item : m_thread.items())
        for (const LocalFileAttachment& attachment : item.attachments)
            referenced.insert(attachment.path);
    // A missing function and a function that returns nothing both mean there is no data folder.
    const std::optional<QString> base = m_services->dataFolder ? m_services->dataFolder() : std::nullopt;
    if (!base)
        return unexpected(LocalFileDropError::stagingFailed(QString()));
    return LocalFileAttachment::stage(urls, id(), workspacePath(), referenced, *base, LocalFileManager::defaultManager());
}

void ThreadSession::removeAttachment(const LocalFileAttachment& attachment) const
{
    // Concerns the file on disk alone; taking the attachment out of m_attachments is left to the
    // caller.
    const std::optional<QString> base = m_services->dataFolder ? m_services->dataFolder() : std::nullopt;
    if (!base)
        return;
    if (pathIsInside(attachment.path, LocalFileAttachment::stagingFolder(id(), *base)))
        removeItemIfPresent(LocalFilePath::standardized(attachment.path));
}

void ThreadSession::setModel(const std::optional<QString>& modelID)
{
    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(m_thread.provider());
    // No model at all is a valid choice and skips the lookup; an identifier the profile doesn't
    // know is refused.
    if (!profile || (modelID && !profile->knownModelID(modelID)))
        return;
    ChatThread thread = m_thread;
    thread.setModel(modelID);
    // The current options are passed in and resolved against the new model, since options are
    // described per model.
    thread.setProviderOptions(profile->resolvedOptions(modelID, thread.providerOptions()));
    publishThread(std::move(thread));
}

void ThreadSession::setProviderOption(const QString& optionID, const ChatProviderOptionValue& value)
{
    const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(m_thread.provider());
    if (!profile)
        return;
    // Which options exist depends on the model, so the value is checked against the descriptors of
    // the resolved one. An unknown option or a value its descriptor rejects changes nothing.
    const std::optional<ChatModelOption> model = profile->resolvedModel(m_thread.model());
    if (!model)
        return;
    const auto descriptor = std::find_if(model->optionDescriptors.cbegin(), model->optionDescriptors.cend(),
                                         [&](const ChatProviderOptionDescriptor& d) { return d.id == optionID; });
    if (descriptor == model->optionDescriptors.cend() || !descriptor->accepts(value))
        return;
    ChatThread thread = m_thread;
    thread.setProviderOption(optionID, value, *profile);
    publishThread(std::move(thread));
}

// --- The pane's conversation ------------------------------------------------------------

void ThreadSession::raiseGenerationAndRetire(ThreadEngineLease::Retirement form)
{
    // The number rises at once while the retirement waits in the queue. Sends made in between
    // already carry the new number, and a start posted earlier that fails sees the difference and
    // doesn't report into the present conversation.
    ++m_engineGeneration;
    postToMainThread([lease = m_lease, generation = m_engineGeneration, form] { lease->retire(generation, form); });
}

void ThreadSession::removeStagedCopies()
{
    // Addresses the copies by pane, not by attachment, so it fits the points where the
    // conversation is given up: startNewThread and close.
    if (const std::optional<QString> folder = m_services->dataFolder ? m_services->dataFolder() : std::nullopt)
        LocalFileAttachment::removeStagedCopies(id(), *folder, LocalFileManager::defaultManager());
}

void ThreadSession::removeUnreferencedStagedFiles(const QList<LocalFileAttachment>& dropped)
{
    const std::optional<QString> base = m_services->dataFolder ? m_services->dataFolder() : std::nullopt;
    if (!base || dropped.isEmpty())
        return;
    const QString folder = LocalFileAttachment::stagingFolder(id(), *base);
    // A staging folder swapped for a link would lead the removal elsewhere.
    const std::optional<LocalFileStatus> folderStatus = LocalFileManager::defaultManager().linkStatus(folder);
    // A missing folder stops here as well, as there is nothing to remove.
    if (!folderStatus || folderStatus->kind != LocalFileStatus::Kind::directory)
        return;
    QSet<QString> referenced;
    // Both sides of the comparison are standardized, so two spellings of one path still match and
    // a file the transcript names is kept.
    for (const ChatItem& item : m_thread.items())
        for (const LocalFileAttachment& attachment : item.attachments)
            referenced.insert(LocalFilePath::standardized(attachment.path));
    for (const LocalFileAttachment& attachment : dropped) {
        // With the folder "/d/p", "/d/p/a.png" qualifies. "/d/p2/a.png" fails the prefix because
        // of the added slash, and "/d/p/sub/a.png" is skipped because another slash follows from
        // index 5 on.
        const QString path = LocalFilePath::standardized(attachment.path);
        // Only what staging itself put there: an entry right inside the pane's folder. An
        // entry that is a link goes itself; what it points at stays.
        if (path.isEmpty() || referenced.contains(path) || !path.startsWith(folder + QLatin1Char('/'))
            || path.indexOf(QLatin1Char('/'), folder.size() + 1) >= 0)
            continue;
        removeItemIfPresent(path);
    }
}

void ThreadSession::startNewThread()
{
    if (isBusy())
        return;
    // The user's settings carry over, but the resume cursor doesn't, so the next turn won't
    // continue the old engine conversation.
    ChatThread fresh(m_thread.provider(), m_services->newID(), m_services->now());
    fresh.setMode(m_thread.mode());
    fresh.setPlan(m_thread.plan());
    fresh.setModel(m_thread.model());
    fresh.setProviderOptions(m_thread.providerOptions());
    fresh.setPlaces({workspacePath()});
    fresh.setUpdatedAt(fresh.createdAt());
    publishThread(std::move(fresh));
    m_itemIndex.clear();
    // Text still waiting belongs to the old conversation. A flush timer already running needs no
    // cancelling: it finds the queue empty and does nothing.
    m_queuedDeltas.clear();
    m_queuedDeltaBytes = 0;
    raiseGenerationAndRetire(ThreadEngineLease::Retirement::exclusive);
    setDraft(QString());
    setAttachments({});
    // Comes last, when neither the transcript nor the composer names a staged copy any more.
    removeStagedCopies();
}

void ThreadSession::close()
{
    // False when the pane was already closed, which makes a second call harmless.
    if (!markClosed())
        return;
    setOnFocus({});
    // The turn ends here without telling anyone it settled: the pane is simply gone.
    m_activeRunID.reset();
    setPendingApproval(std::nullopt);
    if (isBusy()) {
        // Waiting text goes in before the closing event, so the transcript keeps what had arrived.
        // Finished then takes the usual path through applyEvents, which also clears the turn's
        // start time and the stop flag.
        applyQueuedDeltas();
        applyEvents({ChatEngineEvents::Finished{false}});
    }
    // Raised so that a start still in the queue, should it fail, no longer reports into the closed
    // pane.
    ++m_engineGeneration;
    postToMainThread([lease = m_lease, generation = m_engineGeneration] {
        lease->retire(generation, ThreadEngineLease::Retirement::inclusive);
    });
    removeStagedCopies();
}

} // namespace qv
