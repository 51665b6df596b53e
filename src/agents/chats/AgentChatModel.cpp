/*
 * Keeps one agent's chat list, selected chat and composer in step with the chat store. Store
 * signals, a new profile and a new selection all end in sync, which presents the selected thread,
 * rebuilds the rows and then announces the change. ensureSelection repairs a selection that names
 * no chat of the agent, and works only once store and profile are set and the store has loaded.
 * User actions go to the store, and what is shown follows from its signals or from the changed
 * selection. The composer's callbacks lead back into this model through guarded pointers.
 */
#include "AgentChatModel.h"

#include "chat/ChatStore.h"
#include "chat/ComposerConfiguration.h"
#include "chat/ComposerDraftStore.h"
#include "ui/kit/Formatting.h"
#include "ui/kit/ContextMenuPresenter.h"
#include "ui/kit/KeyChords.h"
#include "ui/kit/KeyedRowsModel.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace qv {

namespace {

// These names must match the keys publishRows fills in. The rows also carry `key`, the thread id,
// which is not listed here.
const QList<QByteArray> kRowRoles{"title", "places", "hasRoutine", "status", "age", "startedAt", "hasStart", "isSelected"};

// Text that is no valid UUID parses to the null id and becomes no id. An empty string from QML
// therefore clears the selection when it comes through setSelectedThreadText.
std::optional<QUuid> uuidFrom(const QString& text)
{
    const QUuid id(text);
    return id.isNull() ? std::nullopt : std::optional(id);
}

} // namespace

AgentChatModel::AgentChatModel(QObject* parent)
    : QObject(parent), m_presenter(new ChatThreadPresenter(this)), m_rows(new KeyedRowsModel(kRowRoles, this))
{
    composer()->setConfiguration(ComposerConfiguration::agentChat());
    composer()->setFocusRequest(0);
    composer()->setWorkspacePath(std::nullopt);
    composer()->setProviders({});
    connect(m_presenter, &ChatThreadPresenter::streamChanged, this, &AgentChatModel::sync);
    bindComposer();
}

AgentChatModel::~AgentChatModel() = default;

QObject* AgentChatModel::threadsObject() const
{
    return m_rows;
}

QDateTime AgentChatModel::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

QString AgentChatModel::newChatHelp()
{
    return QStringLiteral("New chat (%1)").arg(QString::fromUtf8(KeyChords::chord(KeyChordID::newItem).display));
}

void AgentChatModel::setChatStore(ChatStore* store)
{
    if (m_store == store)
        return;
    // Only the connections made below are dropped, one by one, so the old store stops driving this
    // model while other links between the objects stay.
    for (const QMetaObject::Connection& c : std::as_const(m_storeConnections))
        disconnect(c);
    m_storeConnections.clear();
    m_store = store;
    // The presenter needs the new store before storeChanged runs, because that ends in sync, which
    // hands it a thread owned by this store.
    m_presenter->setStore(store);
    if (store) {
        m_storeConnections << connect(store, &ChatStore::threadsChanged, this, &AgentChatModel::storeChanged)
                           << connect(store, &ChatStore::turnStartedAtChanged, this, &AgentChatModel::sync)
                           << connect(store, &ChatStore::pendingApprovalsChanged, this, &AgentChatModel::sync)
                           << connect(store, &ChatStore::isHydratedChanged, this, &AgentChatModel::hydrationChanged)
                           << connect(store, &ChatStore::persistenceNoticeChanged, this,
                                      &AgentChatModel::persistenceNoticeChanged);
    }
    // With the old ids forgotten, a new store that has chats counts as changed, even if the ids
    // happen to be equal, and the selection is checked against it.
    m_threadIDs.clear();
    storeChanged();
    emit persistenceNoticeChanged();
}

QString AgentChatModel::persistenceNotice() const { return m_store ? m_store->persistenceNotice() : QString(); }

void AgentChatModel::setDrafts(ComposerDraftStore* drafts)
{
    m_presenter->setDrafts(drafts);
    sync();
}

void AgentChatModel::setProfile(const std::optional<AgentProfile>& profile)
{
    // Compares ids, not whole profiles: an edit to the same agent, such as another engine, keeps
    // the selection and an open rename dialog. Two missing profiles count as the same.
    const bool otherAgent = (m_profile ? std::optional(m_profile->id) : std::nullopt)
                            != (profile ? std::optional(profile->id) : std::nullopt);
    m_profile = profile;
    if (m_profile)
        composer()->setEngine(m_profile->engine);
    // The profile is already replaced at this point, which ensureSelection needs in order to look
    // among the new agent's chats. An open rename belonged to the previous agent, so it ends.
    if (otherAgent) {
        endRename();
        ensureSelection();
    }
    sync();
}

void AgentChatModel::setSelectedThreadID(const std::optional<QUuid>& id)
{
    // Stops the round trip when the pane's owner answers the signal by setting the same id again.
    // Any id is accepted here; selectedThread decides whether it names a chat of this agent.
    if (m_selected == id)
        return;
    m_selected = id;
    emit selectedThreadIDChanged();
    sync();
}

QString AgentChatModel::selectedThreadText() const
{
    return m_selected ? m_selected->toString(QUuid::WithoutBraces) : QString();
}

void AgentChatModel::setSelectedThreadText(const QString& text)
{
    setSelectedThreadID(uuidFrom(text));
}

const ChatThread* AgentChatModel::selectedThread() const
{
    if (!m_store || !m_selected || !m_profile)
        return nullptr;
    // The pointer refers to the store's own data, so callers use it at once and do not hold it
    // across a change of the store.
    const ChatThread* thread = m_store->threadWithID(*m_selected);
    return thread && thread->profileID() == m_profile->id ? thread : nullptr;
}

bool AgentChatModel::isDraft() const
{
    const ChatThread* thread = selectedThread();
    // A chat whose first turn is running or waiting may have no items yet, but it is no longer a
    // draft.
    return thread && thread->items().isEmpty() && thread->status() != ChatThreadStatus::running
           && thread->status() != ChatThreadStatus::waiting;
}

void AgentChatModel::appear()
{
    ensureSelection();
}

void AgentChatModel::storeChanged()
{
    QList<QUuid> ids;
    if (m_store) {
        ids.reserve(m_store->threads().size());
        for (const ChatThread& thread : m_store->threads())
            ids.append(thread.id());
    }
    // Only a different set or order of ids leads to a repair; a new title or status just refreshes
    // the view. The ids are stored before ensureSelection, since creating a chat there comes back
    // into this method.
    if (ids != m_threadIDs) {
        m_threadIDs = std::move(ids);
        ensureSelection();
    }
    sync();
}

void AgentChatModel::hydrationChanged()
{
    // Before loading is done ensureSelection does nothing, so no first chat is made for an agent
    // whose chats are still being read. This call makes up for the attempts skipped until then.
    ensureSelection();
    sync();
}

void AgentChatModel::ensureSelection()
{
    // Creating a chat announces the store's change, which comes back here.
    if (m_repairing || !m_store || !m_profile || !m_store->isHydrated() || selectedThread())
        return;
    m_repairing = true;
    const QList<ChatThread> own = m_store->threadsForProfile(m_profile->id);
    const QUuid id = own.isEmpty() ? m_store->createAgentThread(*m_profile).id() : own.first().id();
    // Lifted before the selection is set, so the flag covers only the store call. Listeners of the
    // selection signal may call in again and return early, because the selection is valid by then.
    m_repairing = false;
    setSelectedThreadID(id);
}

void AgentChatModel::startNewChat()
{
    if (!m_store || !m_profile)
        return;
    setSelectedThreadID(m_store->newAgentChat(*m_profile).id());
}

void AgentChatModel::selectThread(const QString& threadID)
{
    const std::optional<QUuid> id = uuidFrom(threadID);
    if (!id || !m_store || !m_profile)
        return;
    // The selection moves away first. If the empty draft being left were discarded while still
    // selected, the store's change would make ensureSelection pick a chat on its own.
    setSelectedThreadID(id);
    m_store->discardEmptyDrafts(m_profile->id, id);
}

void AgentChatModel::beginRename(const QString& threadID)
{
    const std::optional<QUuid> id = uuidFrom(threadID);
    const ChatThread* thread = id && m_store ? m_store->threadWithID(*id) : nullptr;
    if (!thread)
        return;
    // Text and id are both set before the single signal, so the dialog opens with the current
    // title already in its field.
    m_renameText = thread->title();
    m_renaming = id;
    emit renamingChanged();
}

void AgentChatModel::setRenameText(const QString& text)
{
    if (m_renameText == text)
        return;
    m_renameText = text;
    emit renamingChanged();
}

void AgentChatModel::commitRename()
{
    if (m_renaming && m_store)
        m_store->renameThread(*m_renaming, m_renameText);
    // Leaves the renaming state even if the store is gone. A further endRename when the dialog
    // closes finds nothing to end and emits nothing.
    endRename();
}

void AgentChatModel::endRename()
{
    if (!m_renaming)
        return;
    m_renaming.reset();
    emit renamingChanged();
}

void AgentChatModel::archiveThread(const QString& threadID)
{
    const std::optional<QUuid> id = uuidFrom(threadID);
    if (!id || !m_store)
        return;
    // Noted before archiving, because the store's signals can run ensureSelection during the call
    // and move the selection already.
    const bool wasSelected = id == m_selected;
    m_store->archiveThread(*id);
    // Cleared explicitly, so the replacement does not depend on whether the store still finds an
    // archived chat by its id.
    if (wasSelected)
        setSelectedThreadID(std::nullopt);
    ensureSelection();
}

ContextMenuSpec AgentChatModel::rowMenu(const QString& threadID)
{
    // The menu's actions may run after this model is gone, so they hold a guarded pointer and
    // their own copy of the thread id.
    QPointer<AgentChatModel> self(this);
    ContextMenuItem rename = ContextMenuItem::make("Rename…", "pencil", std::nullopt, [self, threadID] {
        if (self)
            self->beginRename(threadID);
    });
    // Archiving keeps the chat among the archived ones, so it is no destructive action.
    ContextMenuItem archive = ContextMenuItem::make("Archive", "tray", std::nullopt, [self, threadID] {
        if (self)
            self->archiveThread(threadID);
    });
    ContextMenuSpec spec;
    spec.sections << QList<ContextMenuItem>{rename, archive};
    return spec;
}

void AgentChatModel::openRowMenu(const QString& threadID, QPointF windowPoint, QQuickWindow* window,
                                 QQuickItem* source, ThemePalette* theme)
{
    if (!window)
        return;
    ContextMenuPresenter::shared().present(rowMenu(threadID), window, theme, {}, windowPoint, source);
}

void AgentChatModel::send()
{
    const ChatThread* thread = selectedThread();
    if (!thread)
        return;
    // The id is copied because the thread pointer may no longer hold once sendTurn changes the
    // store. The store needs no check of its own: selectedThread returns a chat only when there is
    // one.
    const QUuid id = thread->id();
    const ComposerDraft draft = m_presenter->drafts().takeDraft(id);
    m_store->sendTurn(draft.text, draft.attachments, id, m_profile);
}

void AgentChatModel::setModel(const std::optional<QString>& model)
{
    if (const ChatThread* thread = selectedThread())
        m_store->changeModel(model, thread->id());
}

Expected<QList<LocalFileAttachment>, ComposerAttachFailure> AgentChatModel::attachFiles(const QList<QUrl>& urls)
{
    const ChatThread* thread = selectedThread();
    if (!thread)
        return unexpected(ComposerAttachFailure{});
    // The agent's turns run in its home, so that is where the copies must be readable from.
    const QString folder = m_store->workingDirectory(*thread, m_profile);
    return m_presenter->attachFiles(urls, folder);
}

void AgentChatModel::bindComposer()
{
    QPointer<AgentChatModel> self(this);
    // Starts from the presenter's callbacks and replaces just the three that need the selected
    // chat, the store or the profile; the others stay as the presenter supplies them.
    ComposerCallbacks callbacks = m_presenter->sharedCallbacks();
    callbacks.onSend = [self] {
        if (self)
            self->send();
    };
    callbacks.onSetModel = [self](std::optional<QString> model) {
        if (self)
            self->setModel(model);
    };
    callbacks.onAttachFiles = [self](const QList<QUrl>& urls) -> Expected<QList<LocalFileAttachment>, ComposerAttachFailure> {
        if (!self)
            return unexpected(ComposerAttachFailure{});
        return self->attachFiles(urls);
    };
    composer()->setCallbacks(std::move(callbacks));
}

void AgentChatModel::sync()
{
    // Without a valid selection this passes null. The signal comes last, so whoever reads
    // hasSelection or isDraft in response finds presenter and rows already updated.
    m_presenter->present(selectedThread());
    publishRows();
    emit shownChanged();
}

void AgentChatModel::publishRows()
{
    QList<QVariantMap> rows;
    if (m_store && m_profile) {
        // The clock is read once for the whole list, so two chats updated at the same moment
        // cannot show different ages.
        const QDateTime at = now();
        for (const ChatThread& thread : m_store->threadsForProfile(m_profile->id)) {
            // A chat without a start time gets an invalid date and hasStart false, so the view can
            // tell the cases apart without examining the date.
            const std::optional<QDateTime> started = m_store->turnStartedAt(thread.id());
            rows.append(QVariantMap{
                {QStringLiteral("key"), thread.id().toString(QUuid::WithoutBraces)},
                {QStringLiteral("title"), thread.title()},
                {QStringLiteral("places"), thread.placesLabel()},
                {QStringLiteral("hasRoutine"), thread.routineID().has_value()},
                {QStringLiteral("status"), rawValue(thread.status())},
                {QStringLiteral("age"), compactAgeLabel(thread.updatedAt(), at)},
                {QStringLiteral("startedAt"), started.value_or(QDateTime())},
                {QStringLiteral("hasStart"), started.has_value()},
                {QStringLiteral("isSelected"), m_selected == thread.id()},
            });
        }
    }
    // Also runs with an empty list when store or profile is missing, which removes the previous
    // agent's rows.
    m_rows->setRows(rows);
}

} // namespace qv
