/*
 * Ties one displayed chat to its composer, transcript and store. State flows in through present(),
 * which rebinds the draft and the stream signal when the id changes and then pushes the stored
 * thread into both view models. Actions flow out through the callbacks and the approval signal,
 * aimed at whichever id m_shown holds at that moment and dropped when there is none. setStore and
 * setDrafts only clear that id, so the owner has to present a thread again afterwards.
 */
#include "ChatThreadPresenter.h"

#include "base/FileOps.h"
#include "chat/ChatEngineProfile.h"
#include "chat/ChatStore.h"
#include "chat/ChatThreadStream.h"
#include "chat/ComposerDraftBinding.h"
#include "chat/ComposerDraftStore.h"
#include "chat/LocalFileAttachment.h"
#include "chat/LocalFileManager.h"
#include "chat/LocalFilePath.h"

namespace qv {

// Both view models are children of this object, which deletes them, so the raw pointers stay valid
// for its lifetime.
ChatThreadPresenter::ChatThreadPresenter(QObject* parent)
    : QObject(parent), m_composer(new ComposerViewModel(this)), m_transcript(new TranscriptListModel(this))
{
    // A turn may wait on a tool's approval: its card answers through the store.
    connect(m_transcript, &TranscriptListModel::approvalDecided, this,
            [this](const QString& approvalID, ToolApprovalDecision decision) {
                // Connected once for all chats: the id is read when the decision arrives. m_store
                // is a QPointer and turns null if the store is destroyed first.
                if (m_store && m_shown)
                    m_store->resolveToolApproval(*m_shown, approvalID, decision);
            });
}

// Defined here because the header only forward-declares ComposerDraftBinding, and unique_ptr needs
// the complete type to delete it.
ChatThreadPresenter::~ChatThreadPresenter() = default;

void ChatThreadPresenter::setStore(ChatStore* store)
{
    m_store = store;
    // With the id gone, presenting a thread counts as a change even for the same chat, which
    // connects it to the new store's stream.
    reset();
}

void ChatThreadPresenter::setDrafts(ComposerDraftStore* drafts)
{
    m_drafts = drafts;
    reset();
}

ComposerDraftStore& ChatThreadPresenter::drafts() const
{
    // The pointer is not owned, so a draft store that was set must stay alive while it is in use
    // here.
    return m_drafts ? *m_drafts : ComposerDraftStore::shared();
}

void ChatThreadPresenter::reset()
{
    // Until a thread is presented again, the shared callbacks find no shown chat and do nothing.
    m_shown.reset();
}

void ChatThreadPresenter::present(const ChatThread* thread)
{
    const std::optional<QUuid> shown = thread ? std::optional(thread->id()) : std::nullopt;
    // Presenting the same id again, as happens on each stream change, skips this block and leaves
    // the draft binding in place.
    if (shown != m_shown) {
        m_shown = shown;
        // Without this the previous chat's stream would go on emitting streamChanged. On the first
        // call the connection is empty and disconnecting does nothing.
        disconnect(m_streamConnection);
        if (m_store && shown)
            m_streamConnection = connect(m_store->threadStream(*shown), &ChatThreadStream::versionChanged, this,
                                         &ChatThreadPresenter::streamChanged);
        // The composer lets go of the old chat's draft before its binding goes.
        m_composer->bindDraft(ComposerDraftAccess{});
        m_draft.reset();
        if (shown) {
            m_draft = std::make_unique<ComposerDraftBinding>(drafts(), *shown);
            m_composer->bindDraft(*m_draft);
        }
    }
    // Comes after the rebinding because a null thread still has to release the old draft and
    // stream.
    if (!thread || !m_store)
        return;
    m_composer->setThread(*thread);
    const ChatUsage& usage = thread->usage();
    // A total of 0 passes no label, which also clears the one left by the chat shown before.
    m_composer->setUsageLabel(usage.inputTokens + usage.outputTokens >= 1 ? usage.tokenLabel() : std::nullopt);
    // The turn start and the approvals go in first, so the transcript already holds them when
    // setThread runs.
    m_transcript->setTurnStartedAt(m_store->turnStartedAt(thread->id()));
    m_transcript->setApprovals(m_store->pendingApprovals(thread->id()));
    m_transcript->setThread(*thread);
}

ComposerCallbacks ChatThreadPresenter::sharedCallbacks()
{
    // The callbacks may outlive this object, so each checks the guarded pointer before use. They
    // look up the shown id when called and so need no rebuilding when another chat is shown.
    QPointer<ChatThreadPresenter> self(this);
    ComposerCallbacks callbacks;
    callbacks.onStop = [self] {
        if (self && self->m_store && self->m_shown)
            self->m_store->stopTurn(*self->m_shown);
    };
    callbacks.onSetMode = [self](ChatRunMode mode) {
        if (self && self->m_store && self->m_shown)
            self->m_store->changeMode(mode, *self->m_shown);
    };
    callbacks.onSetPlan = [self](bool on) {
        if (self)
            self->setPlan(on);
    };
    callbacks.onSetModel = [self](std::optional<QString> model) {
        if (self && self->m_store && self->m_shown)
            self->m_store->changeModel(model, *self->m_shown);
    };
    callbacks.onSetProviderOption = [self](const QString& id, const ChatProviderOptionValue& value) {
        if (self && self->m_store && self->m_shown)
            self->m_store->changeProviderOption(id, value, *self->m_shown);
    };
    callbacks.onRemoveAttachment = [self](const LocalFileAttachment& attachment) {
        if (self)
            self->removeAttachment(attachment);
    };
    return callbacks;
}

void ChatThreadPresenter::setPlan(bool on)
{
    // Looks the thread up in the store anew; a chat that is no longer there gives null and nothing
    // happens.
    const ChatThread* thread = m_store && m_shown ? m_store->threadWithID(*m_shown) : nullptr;
    if (!thread)
        return;
    // Only turning on is checked, so a plan flag can be cleared whatever the engine supports.
    if (on) {
        const std::optional<ChatEngineProfile> profile = ChatEngineProfile::forAgent(thread->provider());
        if (!profile || !profile->supportsPlan)
            return;
    }
    m_store->setPlan(thread->id(), on);
    m_store->saveNow(false);
}

Expected<QList<LocalFileAttachment>, ComposerAttachFailure>
ChatThreadPresenter::attachFiles(const QList<QUrl>& urls, const QString& workingDirectory)
{
    const ChatThread* thread = m_store && m_shown ? m_store->threadWithID(*m_shown) : nullptr;
    const QString base = m_store ? m_store->dataFolder() : QString();
    // Fails without a description when no chat is shown or the store has no data folder; a failure
    // of the staging itself carries its text.
    if (!thread || base.isEmpty())
        return unexpected(ComposerAttachFailure{});
    // Gathers the paths that the chat's items already refer to and hands them to stage() as
    // reserved.
    QSet<QString> reserved;
    for (const ChatItem& item : thread->items())
        for (const LocalFileAttachment& attachment : item.attachments)
            reserved.insert(attachment.path);
    auto staged = LocalFileAttachment::stage(urls, thread->id(), workingDirectory, reserved, base,
                                             LocalFileManager::defaultManager());
    if (!staged)
        return unexpected(ComposerAttachFailure{staged.error().description()});
    return *staged;
}

void ChatThreadPresenter::removeAttachment(const LocalFileAttachment& attachment)
{
    const QString base = m_store ? m_store->dataFolder() : QString();
    // Both are needed to name the staging folder; without it no file can be told to be our copy,
    // so none is deleted. The folder depends on the shown id, so a copy staged for another chat
    // stays.
    if (!m_shown || base.isEmpty())
        return;
    // Only our own staged copy goes; a file the user attached from elsewhere stays.
    if (pathIsInside(attachment.path, LocalFileAttachment::stagingFolder(*m_shown, base)))
        removeItemIfPresent(LocalFilePath::standardized(attachment.path));
}

} // namespace qv
